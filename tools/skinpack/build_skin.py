#!/usr/bin/python3
"""Builds the ".uir" skin pack from the editable sources in skin/.

skin/skin.json holds the layout ("cfg") and the resource list ("res"): each
"images" entry names an SVG source (skin/images/<stem>.svg, rendered to a
32-bit RGBA PNG with rsvg-convert) and each "fonts" entry a logical-font
description (skin/fonts/<name>). The pack is checked before it is written:
every image and font id a style refers to must be listed and present.

Texts baked into the art must look like the live labels beside them, so every
SVG <text> must name one of the faces the skin fonts name ("FaceName") as its
first font family. rsvg renders through fontconfig with a configuration that
resolves those faces to themselves when installed and otherwise to the same
substitute the test prefix installs for them (--face-substitute).
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib
from xml.sax.saxutils import escape

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
SVG_NS = "{http://www.w3.org/2000/svg}"
# Other names of the label face, each resolved like the face itself.
FACE_ALIASES = {"微软雅黑": ("Microsoft YaHei",), "Microsoft YaHei": ("微软雅黑",)}
FONT_INT_KEYS = ("Height", "Width", "Escapement", "Orientation", "Weight", "Italic",
                 "Underline", "StrikeOut", "CharSet", "OutPrecision", "ClipPrecision",
                 "Quality", "PitchAndFamily")


class SkinError(Exception):
    pass


def _chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        ftype, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(line)
        prev = line
    return rows


def force_rgba(data):
    """Re-encodes an 8-bit RGB PNG as RGBA (opaque); layered windows need the alpha channel."""
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if colour == 6 or depth != 8 or colour != 2:
        return data
    idat = b"".join(body for kind, body in _chunks(data) if kind == b"IDAT")
    rows = _unfilter(zlib.decompress(idat), width, height, 3)
    raw = bytearray()
    for line in rows:
        raw.append(0)
        for i in range(0, len(line), 3):
            raw += line[i:i + 3] + b"\xff"

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return PNG_SIGNATURE + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def check_png(name, data):
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        raise SkinError(f"{name}: not a PNG file")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if colour != 6 or depth != 8:
        raise SkinError(f"{name}: must be 8-bit RGBA (32-bit with alpha), got colour type {colour}, depth {depth}")
    return width, height


def check_font(name, data):
    try:
        desc = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise SkinError(f"{name}: not a JSON font description: {e}")
    if desc is None:
        return
    if not isinstance(desc, dict):
        raise SkinError(f"{name}: a font description is an object or null")
    for key, value in desc.items():
        if key == "FaceName":
            if not isinstance(value, str) or len(value.encode("utf-16-le")) // 2 > 31:
                raise SkinError(f"{name}: FaceName must be a text of at most 31 characters")
        elif key not in FONT_INT_KEYS or not isinstance(value, int) or isinstance(value, bool):
            raise SkinError(f"{name}: unknown or non-integer member {key!r}")


def style_refs(node, path, out):
    """Collects (path, key, id) for every image and font reference of the layout."""
    if isinstance(node, dict):
        for key, value in node.items():
            if key in ("bi", "fi", "ft"):
                if not isinstance(value, int) or isinstance(value, bool):
                    raise SkinError(f"{path}/{key}: id must be an integer")
                if value:
                    out.append((path, key, value))
            else:
                style_refs(value, f"{path}/{key}", out)
    elif isinstance(node, list):
        for item in node:
            style_refs(item, path, out)


def label_faces(skin_dir, doc):
    """The faces the listed skin fonts name."""
    faces = set()
    for entry in doc["res"].get("fonts", []):
        path = os.path.join(skin_dir, "fonts", str(entry.get("name")))
        try:
            with open(path, encoding="utf-8") as f:
                desc = json.load(f)
        except (OSError, ValueError):
            continue  # reported by the font check
        if isinstance(desc, dict) and isinstance(desc.get("FaceName"), str):
            faces.add(desc["FaceName"])
    return faces


def _first_family(value):
    first = value.split(",")[0].strip()
    return first.strip("'\"")


def _style_family(style):
    for decl in (style or "").split(";"):
        key, _, value = decl.partition(":")
        if key.strip() == "font-family":
            return value.strip()
    return None


def check_svg_texts(name, data, faces):
    """Every <text> must inherit or set a font family whose first name is a label face."""
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        raise SkinError(f"{name}: not an SVG file: {e}")

    def walk(node, family):
        own = _style_family(node.get("style")) or node.get("font-family")
        if own:
            family = own
        if node.tag in (SVG_NS + "text", "text"):
            label = "".join(node.itertext()).strip()
            if not family:
                raise SkinError(f"{name}: text {label!r} names no font family; use one of {sorted(faces)}")
            if _first_family(family) not in faces:
                raise SkinError(f"{name}: text {label!r} is drawn with {_first_family(family)!r}, "
                                f"not with a face of the skin fonts {sorted(faces)}")
        for child in node:
            walk(child, family)

    walk(root, None)


def write_font_config(work_dir, faces, substitute):
    """A fontconfig file: the system's, plus each label face falling back to `substitute`."""
    lines = ['<?xml version="1.0"?>', '<!DOCTYPE fontconfig SYSTEM "fonts.dtd">', "<fontconfig>",
             '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>']
    names = set(faces)
    for face in faces:
        names.update(FACE_ALIASES.get(face, ()))
    for face in sorted(names):
        accept = [n for n in [face, *FACE_ALIASES.get(face, ())] if n != face] + [substitute]
        lines.append(f'  <alias binding="same"><family>{escape(face)}</family><accept>'
                     + "".join(f"<family>{escape(n)}</family>" for n in accept)
                     + "</accept></alias>")
    lines.append("</fontconfig>")
    path = os.path.join(work_dir, "fonts.conf")
    text = "\n".join(lines) + "\n"
    old = None
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return path


def render_svg(rsvg, svg, png, font_config=None):
    newest = max(os.path.getmtime(svg), os.path.getmtime(__file__),
                 os.path.getmtime(font_config) if font_config else 0)
    if (not os.path.exists(png)) or os.path.getmtime(png) < newest:
        env = dict(os.environ)
        if font_config:
            env["FONTCONFIG_FILE"] = font_config
        subprocess.run([rsvg, "--format=png", "-o", png, svg], check=True, env=env)
        with open(png, "rb") as f:
            data = force_rgba(f.read())
        with open(png, "wb") as f:
            f.write(data)
    with open(png, "rb") as f:
        return f.read()


def build(skin_dir, work_dir, rsvg, face_substitute="WenQuanYi Micro Hei"):
    with open(os.path.join(skin_dir, "skin.json"), encoding="utf-8") as f:
        doc = json.load(f)
    if set(doc) != {"cfg", "res"}:
        raise SkinError("skin.json must hold exactly \"cfg\" and \"res\"")
    faces = label_faces(skin_dir, doc)
    font_config = write_font_config(work_dir, faces, face_substitute)
    records = {}
    listed = {}
    for category, entries in doc["res"].items():
        ids = listed.setdefault(category, set())
        for entry in entries:
            rid, name = entry.get("id"), entry.get("name")
            if not isinstance(rid, int) or not isinstance(name, str):
                raise SkinError(f"res/{category}: entry needs an integer id and a name: {entry}")
            if rid in records:
                raise SkinError(f"res/{category}: id {rid} used twice")
            if category == "images":
                stem = os.path.splitext(name)[0]
                svg = os.path.join(skin_dir, "images", stem + ".svg")
                if not os.path.exists(svg):
                    raise SkinError(f"image {rid}: missing source {svg}")
                with open(svg, "rb") as f:
                    check_svg_texts(stem + ".svg", f.read(), faces)
                data = render_svg(rsvg, svg, os.path.join(work_dir, stem + ".png"), font_config)
                check_png(name, data)
            elif category == "fonts":
                path = os.path.join(skin_dir, "fonts", name)
                if not os.path.exists(path):
                    raise SkinError(f"font {rid}: missing {path}")
                with open(path, "rb") as f:
                    data = f.read().strip()
                check_font(name, data)
            else:
                raise SkinError(f"res: unknown category {category!r}")
            records[rid] = data
            ids.add(rid)
    refs = []
    style_refs(doc["cfg"], "cfg", refs)
    for path, key, rid in refs:
        category = "fonts" if key == "ft" else "images"
        if rid not in listed.get(category, set()):
            raise SkinError(f"{path}/{key}: {category[:-1]} id {rid} is not listed under res/{category}")
    text = json.dumps(doc, ensure_ascii=False, separators=(",", ":")).encode("utf-8") + b"\n\0"
    out = bytearray(b".uir")
    out += struct.pack("<I", len(text)) + text
    out += struct.pack("<I", len(records))
    for rid in sorted(records):
        out += struct.pack("<iI", rid, len(records[rid])) + records[rid]
    return bytes(out), len(refs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--skin", required=True, help="skin source folder (holds skin.json)")
    ap.add_argument("--work", required=True, help="folder for the rendered PNGs")
    ap.add_argument("--out", required=True, help="pack file to write")
    ap.add_argument("--rsvg", default="rsvg-convert")
    ap.add_argument("--face-substitute", default="WenQuanYi Micro Hei",
                    help="font that stands in for the skin's label face when it is not installed")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    try:
        pack, nrefs = build(args.skin, args.work, args.rsvg, args.face_substitute)
    except (SkinError, OSError, subprocess.CalledProcessError) as e:
        print(f"skin pack: {e}", file=sys.stderr)
        return 1
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(pack)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
