#!/usr/bin/env python3
"""Installers for the fault and interoperability tests of the real setup program.

Archives come from the ZIP writers people actually use (Info-ZIP zip, 7-Zip, Python's
zipfile in its stored, deflated, streaming and ZIP64 forms) and are packed with
`gcpack --zip`. What each install must leave is read back from the archive itself with
an independent reader, so the test compares against the archive, not against our code.

Writes OUT/manifest.txt, tab separated, one record a line:
  case  NAME  INSTALLER  CODE      an installer and the exit code a quiet install must give
  file  ENC  HEXNAME  DATA         a file the install must leave (ENC: u = UTF-8 name,
                                   a = name in the ANSI code page), its bytes in DATA
  dir   ENC  HEXNAME               a folder the install must leave
  note  TEXT                       why the case is there (printed by the test)
Paths are relative to OUT. Usage:
  make_fixtures.py --gcpack G --image SETUP.exe --config CONFIG.json --dll ANY.dll --out OUT
"""
import argparse
import io
import os
import random
import shutil
import subprocess
import sys
import zipfile

args = None
lines = []


def run(*cmd, cwd=None):
    result = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), result.stdout.decode(errors="replace")))


def pack(zip_path, installer, config=None):
    # The archives test the unpack; the shipped configuration's launcher is not in them.
    run(args.gcpack, "--image", args.image, "--config", config or args.config, "--zip", zip_path,
        "--allow-missing-files", "--output", installer)


def expected_from_archive(zip_path, data_dir):
    """The files and folders an exact install of the archive leaves, as manifest lines."""
    out = []
    folders = set()
    with zipfile.ZipFile(zip_path) as zf:
        for n, info in enumerate(zf.infolist()):
            utf8 = bool(info.flag_bits & 0x800)
            # zipfile decodes names without the flag as code page 437; that is lossless.
            raw = info.filename.encode("utf-8" if utf8 else "cp437")
            enc = "u" if utf8 else "a"
            norm = raw.replace(b"\\", b"/")
            parts = norm.split(b"/")
            for i in range(1, len(parts)):
                folders.add((enc, b"/".join(parts[:i])))
            if norm.endswith(b"/"):
                folders.add((enc, norm[:-1]))
                continue
            data_name = "%s/%03d.bin" % (data_dir, n)
            with open(os.path.join(args.out, data_name), "wb") as f:
                f.write(zf.read(info))
            out.append("file\t%s\t%s\t%s" % (enc, raw.hex(), data_name))
    for enc, raw in sorted(folders):
        out.append("dir\t%s\t%s" % (enc, raw.hex()))
    return out


def packed_case(name, folder, zip_path, code, note=None):
    """An installer of the archive at <out>/<folder>/gcsetup.exe; one that must install
    (code 0) also gets what it must leave, read back from the archive."""
    os.makedirs(os.path.join(args.out, folder, "data"), exist_ok=True)
    installer = "%s/gcsetup.exe" % folder
    pack(zip_path, os.path.join(args.out, installer))
    lines.append("case\t%s\t%s\t%d" % (name, installer, code))
    if note:
        lines.append("note\t%s" % note)
    if code == 0:
        lines.extend(expected_from_archive(zip_path, "%s/data" % folder))


def add_case(name, zip_path, code, note):
    packed_case(name, "interop/" + name, zip_path, code, note)


def make_tree(root, rng):
    """A small payload: text, an empty file, random bytes, a nested folder, an empty folder."""
    os.makedirs(os.path.join(root, "bin", "lib"))
    os.makedirs(os.path.join(root, "emptydir"))
    with open(os.path.join(root, "readme.txt"), "wb") as f:
        f.write(b"the game center, installed by any zip tool\r\n" * 200)
    open(os.path.join(root, "empty.dat"), "wb").close()
    with open(os.path.join(root, "bin", "tool.bin"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(70000)))
    with open(os.path.join(root, "bin", "lib", "deep.dat"), "wb") as f:
        f.write(b"".join(b"%06d\n" % i for i in range(3000)))


def tree_items(root):
    """(archive name, host path or None for a folder), sorted."""
    items = []
    for base, dirs, files in os.walk(root):
        rel = os.path.relpath(base, root)
        for d in dirs:
            items.append(((d if rel == "." else rel + "/" + d) + "/", None))
        for f in files:
            items.append((f if rel == "." else rel + "/" + f, os.path.join(base, f)))
    return sorted(items)


class NonSeekable(io.RawIOBase):
    """A pipe-like stream: zipfile must write data descriptors after each entry."""

    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, b):
        return self.target.write(b)

    def seekable(self):
        return False

    def tell(self):
        raise OSError("not seekable")

    def seek(self, *a):
        raise OSError("not seekable")


def python_zip(path, tree, compression, stream=False, force_zip64=False, dirs=True):
    raw = open(path, "wb")
    target = NonSeekable(raw) if stream else raw
    with zipfile.ZipFile(target, "w", compression) as zf:
        for name, host in tree_items(tree):
            if host is None:
                if dirs:
                    zf.writestr(zipfile.ZipInfo(name), b"")
                continue
            with open(host, "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
            info.compress_type = compression
            with zf.open(info, "w", force_zip64=force_zip64) as w:
                w.write(data)
    raw.close()


class GbkInfo(zipfile.ZipInfo):
    """Names written in code page 936 without the UTF-8 flag, as Chinese Windows tools do."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits & ~0x800


def interop_cases(work, rng):
    tree = os.path.join(work, "tree")
    make_tree(tree, rng)
    z = lambda name: os.path.join(work, name + ".zip")
    cjk = os.path.join(work, "cjk")
    os.makedirs(os.path.join(cjk, "资料"))
    with open(os.path.join(cjk, "数据.txt"), "wb") as f:
        f.write("游戏数据\r\n".encode("utf-8"))
    with open(os.path.join(cjk, "资料", "说明.txt"), "wb") as f:
        f.write(b"readme")

    run("zip", "-q", "-r", "-X", z("infozip_deflated"), ".", cwd=tree)
    add_case("infozip_deflated", z("infozip_deflated"), 0, "Info-ZIP zip -r: folder entries, deflated")
    run("zip", "-q", "-r", "-X", "-D", z("infozip_no_folders"), ".", cwd=tree)
    add_case("infozip_no_folders", z("infozip_no_folders"), 0,
             "Info-ZIP zip -r -D: no folder entries, sub-folders come from file names")
    run("zip", "-q", "-r", "-0", z("infozip_stored"), ".", cwd=tree)
    add_case("infozip_stored", z("infozip_stored"), 0, "Info-ZIP zip -r -0: stored")

    # Info-ZIP on Linux writes UTF-8 names without the flag: the installer reads them in the
    # ANSI code page, as it promises for unflagged names (mojibake, but one name per entry).
    run("zip", "-q", "-r", "-X", z("infozip_utf8_unflagged"), ".", cwd=cjk)
    add_case("infozip_utf8_unflagged", z("infozip_utf8_unflagged"), 0,
             "Info-ZIP with Chinese names: UTF-8 bytes, no flag, read in the ANSI code page")

    run("7z", "a", "-tzip", "-bd", "-bso0", z("7zip"), "./*", cwd=tree)
    add_case("7zip", z("7zip"), 0, "7-Zip a -tzip (deflated, folder entries)")
    run("7z", "a", "-tzip", "-bd", "-bso0", z("7zip_utf8_names"), "./*", cwd=cjk)
    add_case("7zip_utf8_names", z("7zip_utf8_names"), 0, "7-Zip with Chinese names (UTF-8 flag set)")

    python_zip(z("python_stored"), tree, zipfile.ZIP_STORED)
    add_case("python_stored", z("python_stored"), 0, "Python zipfile, stored")
    python_zip(z("python_deflated"), tree, zipfile.ZIP_DEFLATED, dirs=False)
    add_case("python_deflated", z("python_deflated"), 0, "Python zipfile, deflated, no folder entries")
    python_zip(z("python_stream"), tree, zipfile.ZIP_DEFLATED, stream=True)
    add_case("python_stream", z("python_stream"), 0,
             "Python zipfile to a non-seekable stream: data descriptors (flag bit 3)")
    python_zip(z("python_zip64_local"), tree, zipfile.ZIP_DEFLATED, force_zip64=True)
    add_case("python_zip64_local", z("python_zip64_local"), 0,
             "Python zipfile force_zip64: ZIP64 extra fields in the local headers")
    # Low limits make zipfile write what it writes for archives past 4 GiB: ZIP64 extras in
    # the central directory (sizes and offsets 0xFFFFFFFF) and the ZIP64 end records.
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 1, 2
    try:
        python_zip(z("python_zip64_records"), tree, zipfile.ZIP_DEFLATED, force_zip64=True)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved
    add_case("python_zip64_records", z("python_zip64_records"), 0,
             "Python zipfile with ZIP64 end records and central ZIP64 extras")

    with zipfile.ZipFile(z("backslash_names"), "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr("top.txt", b"top")
        zf.writestr("docs\\guide.txt", b"written by a Windows tool with backslashes")
        zf.writestr("docs\\img\\logo.bin", bytes(range(256)))
    add_case("backslash_names", z("backslash_names"), 0, "names with backslash separators, no folder entries")

    with zipfile.ZipFile(z("backslash_folder_entry"), "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr("top.txt", b"top")
        zf.writestr(zipfile.ZipInfo("emptydir\\"), b"")
    add_case("backslash_folder_entry", z("backslash_folder_entry"), 0,
             "a folder entry ending in a backslash, as .NET Framework 4.5 wrote empty folders")

    with zipfile.ZipFile(z("empty_files"), "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr("zero.txt", b"")
        zf.writestr("sub/zero.bin", b"")
        zf.writestr(zipfile.ZipInfo("zero_stored.txt"), b"")
    add_case("empty_files", z("empty_files"), 0, "empty files only (deflated and stored)")

    with zipfile.ZipFile(z("only_folders"), "w") as zf:
        for name in ("a/", "a/b/", "a/b/c/", "other/"):
            zf.writestr(zipfile.ZipInfo(name), b"")
    add_case("only_folders", z("only_folders"), 0, "folder entries only")

    with zipfile.ZipFile(z("no_entries"), "w") as zf:
        pass
    add_case("no_entries", z("no_entries"), 0, "an archive without entries")

    with zipfile.ZipFile(z("gbk_names"), "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr(GbkInfo("数据.txt"), "游戏数据".encode("gbk"))
        zf.writestr(GbkInfo("中文目录/说明.txt"), b"readme")
    add_case("gbk_names", z("gbk_names"), 0,
             "code page 936 names without the UTF-8 flag: read in the ANSI code page of the machine")

    with zipfile.ZipFile(z("utf8_names"), "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr("数据.txt", "游戏数据".encode("utf-8"))
        zf.writestr("中文目录/说明.txt", b"readme")
        zf.writestr("plain.txt", b"ascii name next to the Chinese ones")
    add_case("utf8_names", z("utf8_names"), 0, "UTF-8 names with the flag set")

    # Refused: what the reader cannot unpack must fail the install and leave nothing.
    run("zip", "-q", "-r", "-P", "secret", z("infozip_encrypted"), ".", cwd=tree)
    add_case("infozip_encrypted", z("infozip_encrypted"), 8, "encrypted entries: refused with code 8")
    run("7z", "a", "-tzip", "-mm=Deflate64", "-bd", "-bso0", z("7zip_deflate64"), "./*", cwd=tree)
    add_case("7zip_deflate64", z("7zip_deflate64"), 8, "Deflate64 (method 9) is not readable: refused with code 8")


def kill_case(work, rng):
    """Many files, so that the unpack takes long enough to be interrupted."""
    tree = os.path.join(work, "many")
    for i in range(1200):
        folder = os.path.join(tree, "part%02d" % (i // 100))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%04d.bin" % i), "wb") as f:
            f.write(rng.randbytes(48 * 1024))
    z = os.path.join(work, "many.zip")
    python_zip(z, tree, zipfile.ZIP_STORED)
    packed_case("kill", "kill", z, 0)


def locked_case(work):
    """A payload DLL in a sub-folder; the test holds an older copy of it while installing."""
    tree = os.path.join(work, "locked")
    os.makedirs(os.path.join(tree, "plugins"))
    shutil.copyfile(args.dll, os.path.join(tree, "plugins", "render.dll"))
    with open(os.path.join(tree, "readme.txt"), "wb") as f:
        f.write(b"the plug-in is replaced while a program has its old copy loaded\r\n")
    z = os.path.join(work, "locked.zip")
    python_zip(z, tree, zipfile.ZIP_DEFLATED)
    packed_case("locked", "locked", z, 0)


def bitflip_case(work, rng):
    """The installer the bit-flip runs damage: made by gcpack from a folder, as a release is."""
    tree = os.path.join(work, "flip")
    make_tree(tree, rng)
    os.makedirs(os.path.join(args.out, "bitflip", "data"))
    installer = os.path.join(args.out, "bitflip", "gcsetup.exe")
    run(args.gcpack, "--image", args.image, "--config", args.config, "--folder", tree, "--allow-missing-files",
        "--output", installer)
    z = os.path.join(work, "flip.zip")
    run("zip", "-q", "-r", z, ".", cwd=tree)  # only to read the expected tree back
    lines.append("case\tbitflip\tbitflip/gcsetup.exe\t0")
    lines.extend(expected_from_archive(z, "bitflip/data"))


def main():
    global args
    parser = argparse.ArgumentParser()
    for name in ("gcpack", "image", "config", "dll", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    for name in ("gcpack", "image", "config", "dll", "out"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    shutil.rmtree(args.out, ignore_errors=True)
    work = os.path.join(args.out, "work")
    os.makedirs(work)
    rng = random.Random(20261216)
    interop_cases(os.path.join(work, "interop"), rng)
    kill_case(work, rng)
    locked_case(work)
    bitflip_case(work, rng)
    with open(os.path.join(args.out, "manifest.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    shutil.rmtree(work)
    print("fault fixtures written to", args.out)


if __name__ == "__main__":
    main()
