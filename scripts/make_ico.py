#!/usr/bin/env python3
"""Renders an SVG into a Windows icon file whose images are PNGs.

    make_ico.py --svg logo.svg --out app.ico --work DIR [--rsvg rsvg-convert] [--sizes 16,32,48,256]

A drawing that is not square is centred on a square canvas first, so the icon keeps its
proportions. Windows Vista and later read PNG images in icon resources at every size.
"""
import argparse
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

SVG_NS = "http://www.w3.org/2000/svg"


def square_svg(source, target):
    ET.register_namespace("", SVG_NS)
    ET.register_namespace("xlink", "http://www.w3.org/1999/xlink")
    tree = ET.parse(source)
    root = tree.getroot()
    box = root.get("viewBox")
    if box:
        x, y, w, h = (float(v) for v in box.replace(",", " ").split())
    else:
        x, y = 0.0, 0.0
        w = float(root.get("width", "0").rstrip("px"))
        h = float(root.get("height", "0").rstrip("px"))
    if w <= 0 or h <= 0:
        raise ValueError("%s has no usable size" % source)
    side = max(w, h)
    root.set("viewBox", "%g %g %g %g" % (x - (side - w) / 2, y - (side - h) / 2, side, side))
    root.set("width", "%g" % side)
    root.set("height", "%g" % side)
    tree.write(target, encoding="utf-8", xml_declaration=True)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", data[16:24])


def write_ico(images, out):
    """images: list of PNG byte strings."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for data in images:
        width, height = png_size(data)
        if width > 256 or height > 256:
            raise ValueError("icon images are at most 256 pixels")
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    with open(out, "wb") as f:
        f.write(header + entries + blobs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--svg", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rsvg", default="rsvg-convert")
    parser.add_argument("--sizes", default="16,32,48,256")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    square = os.path.join(args.work, "square.svg")
    square_svg(args.svg, square)
    images = []
    for size in (int(s) for s in args.sizes.split(",")):
        png = os.path.join(args.work, "icon%d.png" % size)
        subprocess.run([args.rsvg, "-w", str(size), "-h", str(size), "-f", "png", "-o", png, square], check=True)
        with open(png, "rb") as f:
            data = f.read()
        if png_size(data) != (size, size):
            raise ValueError("%s is %dx%d, not %d" % ((png,) + png_size(data) + (size,)))
        images.append(data)
    write_ico(images, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
