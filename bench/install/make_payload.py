#!/usr/bin/env python3
"""Writes a seeded install payload: about 200 MB in about 2,000 files of mixed
compressibility (source-like text, logs, random data standing in for already
compressed assets, a few large files), a few folder levels deep.

The same seed gives the same bytes on every machine (random.Random is stable across
CPython versions for getrandbits), so figures from different runs compare.

    python3 bench/install/make_payload.py /work/bench-payload [--seed 13] [--scale 1.0]

With --large GIB the payload is instead that many GiB of random (incompressible) bytes in
a few files of at most 128 MiB each, for the memory figures of a package far larger than
the process could hold:

    python3 bench/install/make_payload.py /work/bench-payload-large --large 1.2
"""
import argparse
import os
import random
import shutil
import sys

WORDS = ("setup install window button progress channel launcher folder archive registry "
         "shortcut uninstall record entry buffer stream render skin layout font bitmap "
         "message thread handle module process version update download piece unit agent "
         "proxy request reply server cache config value index count offset length").split()


def text_bytes(rng, size):
    # Source- or log-like lines: compresses to roughly a quarter.
    out = []
    n = 0
    line_no = 0
    while n < size:
        line_no += 1
        words = [rng.choice(WORDS) for _ in range(rng.randint(3, 12))]
        if rng.random() < 0.3:
            line = "%06d [%s] %s = %d\n" % (line_no, rng.choice(WORDS).upper(), "_".join(words[:3]),
                                            rng.randint(0, 1 << 20))
        else:
            line = "    " * rng.randint(0, 3) + " ".join(words) + ";\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()[:size]


def random_bytes(rng, size):
    # Stands in for already compressed data (images, audio, packed game assets).
    return rng.getrandbits(size * 8).to_bytes(size, "little") if size else b""


def binary_bytes(rng, size):
    # Executable-like: runs of structured records with random fields (compresses ~2x).
    out = bytearray()
    while len(out) < size:
        kind = rng.random()
        if kind < 0.5:
            out += random_bytes(rng, rng.randint(16, 256))
        else:
            out += bytes([rng.randint(0, 3)]) * rng.randint(16, 512)
            out += rng.choice(WORDS).encode() * rng.randint(1, 8)
    return bytes(out[:size])


def write_large(rng, out, gib):
    # Random bytes in 16 MiB pieces, so the generator never holds a whole file.
    total = int(gib * (1 << 30))
    piece = 16 << 20
    biggest = 128 << 20
    files = 0
    os.makedirs(os.path.join(out, "data"))
    while total > 0:
        size = min(total, biggest)
        with open(os.path.join(out, "data", "asset_%02d.pak" % files), "wb") as f:
            left = size
            while left > 0:
                n = min(left, piece)
                f.write(random_bytes(rng, n))
                left -= n
        total -= size
        files += 1
    with open(os.path.join(out, "readme.txt"), "wb") as f:
        f.write(text_bytes(rng, 4000))
    print("%s: %d files, %d bytes of random data" % (out, files + 1, int(gib * (1 << 30))), file=sys.stderr)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=13)
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies every file size")
    ap.add_argument("--large", type=float, metavar="GIB",
                    help="instead: GIB GiB of random bytes in a few large files")
    args = ap.parse_args()
    rng = random.Random(args.seed)

    if os.path.exists(args.out):
        shutil.rmtree(args.out)
    if args.large:
        write_large(rng, args.out, args.large)
        return
    folders = [""]
    for top in ("bin", "data", "res", "plugins", "docs"):
        folders.append(top)
        for i in range(rng.randint(3, 6)):
            sub = "%s/%s%02d" % (top, rng.choice(WORDS), i)
            folders.append(sub)
            for j in range(rng.randint(0, 3)):
                folders.append("%s/%s_%d" % (sub, rng.choice(WORDS), j))

    # (count, kind, min size, max size): ~1,960 small and medium files, a few large ones.
    plan = [
        (900, "text", 200, 40_000),
        (500, "binary", 1_000, 150_000),
        (500, "random", 500, 150_000),
        (30, "binary", 500_000, 2_000_000),
        (12, "random", 1_000_000, 6_000_000),
        (4, "random", 6_000_000, 9_000_000),
        (4, "text", 2_000_000, 4_000_000),
    ]
    ext = {"text": (".txt", ".json", ".xml", ".log", ".lua"), "binary": (".dll", ".exe", ".dat"),
           "random": (".png", ".ogg", ".pak", ".bin")}
    make = {"text": text_bytes, "binary": binary_bytes, "random": random_bytes}
    total = files = 0
    for count, kind, lo, hi in plan:
        for i in range(count):
            folder = rng.choice(folders)
            name = "%s_%04d%s" % (rng.choice(WORDS), files, rng.choice(ext[kind]))
            path = os.path.join(args.out, folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            size = int(rng.randint(lo, hi) * args.scale)
            with open(path, "wb") as f:
                f.write(make[kind](rng, size))
            total += size
            files += 1
    print("%s: %d files, %d bytes, %d folders" % (args.out, files, total, len(folders)), file=sys.stderr)


if __name__ == "__main__":
    main()
