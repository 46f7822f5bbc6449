#!/usr/bin/env python3
"""Turns a mingw-w64 import library into a delay-load library of the same name.

    make_delay_lib.py --tool-prefix i686-w64-mingw32- --import-lib /usr/.../libgdiplus.a --out DIR/libgdiplus.a

Every function the import library names is exported again through dlltool's delay-load
form, one DLL at a time (an import library such as libvfw32.a names several DLLs), so a
program that links the result calls the DLL's functions through __delayLoadHelper2 and
the DLL is not in its import table. Data exports cannot be delay-loaded and are left out.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HEAD = re.compile(r"^_?_head_lib(?:32|64)_lib(.+)_a$")


def functions_by_dll(nm, import_lib, x86):
    """{dll base name: [symbol names as a .def file writes them]} from the import library."""
    out = subprocess.run([nm, "-A", import_lib], check=True, capture_output=True, text=True).stdout
    members = {}
    for line in out.splitlines():
        parts = line.rsplit(" ", 2)
        if len(parts) != 3:
            continue
        where, kind, symbol = parts
        member = members.setdefault(where.rsplit(":", 1)[0], {"dll": None, "code": set(), "imp": set()})
        where_head = HEAD.match(symbol)
        if kind.strip() == "U" and where_head:
            member["dll"] = where_head.group(1)
        elif kind == "T":
            member["code"].add(symbol)
        elif kind == "I" and symbol.startswith("__imp_"):
            member["imp"].add(symbol[len("__imp_"):])
    result = {}
    for member in members.values():
        if not member["dll"]:
            continue
        for name in member["imp"]:
            if name not in member["code"]:
                continue  # data export: no thunk to redirect
            result.setdefault(member["dll"], set()).add(name[1:] if x86 and name.startswith("_") else name)
    return {dll: sorted(names) for dll, names in result.items()}


def separate_delay_tables(prefix, part, dll, work):
    """Moves the i686 delay-load tables out of .idata. dlltool puts each slot and name entry
    into .idata$N among the ordinary imports, and the i686 linker leaves those slots zero, so
    a first call jumps to 0. Each member's sections get a name of their own in .didat, sorted
    as the linker must lay them out: one DLL's head, its entries, its terminator."""
    folder = os.path.join(work, dll + "-members")
    os.makedirs(folder)
    members = subprocess.run([prefix + "ar", "t", part], check=True, capture_output=True, text=True).stdout.split()
    subprocess.run([prefix + "ar", "x", part], check=True, cwd=folder)

    def rank(member):  # head (_h), entries (_s00000...), terminator (_t)
        tail = member.rsplit("_", 1)[-1]
        return {"h.o": "0"}.get(tail, "2" if tail == "t.o" else "1" + tail[:-2])

    for member in members:
        renames = []
        for n in (2, 4, 5, 6, 7):
            renames += ["--rename-section",
                        ".idata$%d=.didat$%d_%s_%s,alloc,load,data,contents" % (n, n, dll, rank(member))]
        subprocess.run([prefix + "objcopy"] + renames + [member], check=True, cwd=folder)
    os.remove(part)
    subprocess.run([prefix + "ar", "rc", part] + members, check=True, cwd=folder)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool-prefix", required=True)
    parser.add_argument("--import-lib", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    x86 = os.path.basename(args.tool_prefix).startswith("i686")
    dlls = functions_by_dll(args.tool_prefix + "nm", args.import_lib, x86)
    if not dlls:
        print("no functions found in %s" % args.import_lib, file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        parts = []
        for dll, names in sorted(dlls.items()):
            def_path = os.path.join(work, dll + ".def")
            with open(def_path, "w") as f:
                f.write("LIBRARY %s.dll\nEXPORTS\n" % dll)
                f.writelines(name + "\n" for name in names)
            part = os.path.join(work, "lib%s_delay.a" % dll)
            command = [args.tool_prefix + "dlltool", "-d", def_path, "-y", part, "-D", dll + ".dll"]
            if x86:
                command.insert(1, "-k")  # stdcall names: the DLL exports them without "@n"
            subprocess.run(command, check=True, cwd=work)
            if x86:
                separate_delay_tables(args.tool_prefix, part, dll, work)
            parts.append(part)
        script = "CREATE %s\n%sSAVE\nEND\n" % (args.out + ".tmp", "".join("ADDLIB %s\n" % p for p in parts))
        subprocess.run([args.tool_prefix + "ar", "-M"], input=script, text=True, check=True)
        os.replace(args.out + ".tmp", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
