#!/usr/bin/env python3
"""Static check of the shipped 32-bit programs, without running any of them.

    check_pe.py WIN32_TREE         checks the shipped files of a 32-bit build tree
    check_pe.py --file ROLE FILE   checks one file (roles: setup, launcher, dll, and setup64
                                   for the setup program's 64-bit twin) against the payload
                                   DLLs found next to it

For every file: PE32 for i386 (PE32+ for x86-64 with setup64); ASLR (DYNAMICBASE, with
relocations) and DEP (NXCOMPAT), and HIGH_ENTROPY_VA for a 64-bit file; each imported DLL
is one Windows 7 SP1 ships or one of the payload's own DLLs; each name imported from our
own DLLs is really exported by that DLL. The setup program runs elevated from folders
anyone can write to, so its static imports are limited to the known DLLs that Windows 7
and 10 share (the loader never takes those from the program's folder); other system DLLs
must be delay-loaded, and every delay-load slot must hold its loading thunk's address (the
i686 linker once left them zero). The setup program and the installer also need the administrator
manifest with the five supportedOS ids, the skin pack ("UIR" 129), the window icon and a
version resource; the launcher an asInvoker manifest and a FileVersion. Exit codes: 0
clean, 1 faults found, 2 usage, 77 when the tree does not exist or GC_SKIP_WIN32 is set.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

SKIP = 77

# What a clean Windows 7 SP1 has in System32 (SysWOW64) and our programs may need.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "gdiplus.dll", "msimg32.dll", "msvfw32.dll",
    "ws2_32.dll", "wsock32.dll", "winhttp.dll", "wininet.dll", "iphlpapi.dll", "crypt32.dll",
    "wintrust.dll", "version.dll", "uxtheme.dll", "shlwapi.dll", "msvcrt.dll", "ntdll.dll",
    "winmm.dll", "imm32.dll", "rpcrt4.dll", "secur32.dll", "userenv.dll", "psapi.dll",
    "setupapi.dll", "netapi32.dll", "mpr.dll", "urlmon.dll", "dwmapi.dll", "bcrypt.dll",
}

# KnownDLLs of both Windows 7 SP1 and Windows 10 (gdiplus joined the list only in 10;
# urlmon, wininet, lpk and usp10 left it), plus ntdll, which is always mapped first.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll",
    "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll", "ntdll.dll",
}

IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA = 0x0020
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100

# The payload's own libraries, the only other DLLs a shipped file may import.
PAYLOAD_DLLS = ["Vistrel.dll", "KvLib.dll", "Dovrel.dll", "Hubview.dll"]

# Exports looked up at run time by name (GetProcAddress), so no import table shows them.
RUNTIME_EXPORTS = {"hubview.dll": ["CreateHubview"]}

SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10
}

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
I386 = 0x14C
AMD64 = 0x8664


class PeError(Exception):
    pass


class PeImage:
    """The parts of a PE file this check reads; data appended after the image is ignored."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if len(d) < 0x40 or d[:2] != b"MZ":
            raise PeError("not an MZ executable")
        pe = self.u32(0x3C)
        if d[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        self.machine, nsections = struct.unpack_from("<HH", d, pe + 4)
        opt_size = struct.unpack_from("<H", d, pe + 20)[0]
        opt = pe + 24
        self.magic = struct.unpack_from("<H", d, opt)[0]
        self.dll_characteristics = struct.unpack_from("<H", d, opt + 70)[0] if opt_size >= 72 else 0
        if self.magic == 0x10B:
            dirs, count_at = opt + 96, opt + 92
        elif self.magic == 0x20B:
            dirs, count_at = opt + 112, opt + 108
        else:
            raise PeError("unknown optional header magic 0x%X" % self.magic)
        count = self.u32(count_at)
        self.dirs = [struct.unpack_from("<II", d, dirs + 8 * i) for i in range(min(count, 16))]
        self.dirs += [(0, 0)] * (16 - len(self.dirs))
        self.symbols_at, self.symbol_count = struct.unpack_from("<II", d, pe + 12)
        self.image_base = struct.unpack_from("<I" if self.magic == 0x10B else "<Q", d,
                                             opt + (28 if self.magic == 0x10B else 24))[0]
        self.sections = []
        at = opt + opt_size
        for i in range(nsections):
            vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", d, at + 40 * i + 8)
            self.sections.append((va, max(vsize, rawsize), rawptr, rawsize))

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def offset(self, rva):
        for va, size, rawptr, rawsize in self.sections:
            if va <= rva < va + size:
                if rva - va >= rawsize:
                    raise PeError("RVA 0x%X lies in uninitialised data" % rva)
                return rawptr + rva - va
        raise PeError("RVA 0x%X is outside every section" % rva)

    def cstring(self, rva):
        at = self.offset(rva)
        end = self.data.index(b"\0", at)
        return self.data[at:end].decode("latin-1")

    def imports(self, delayed=True):
        """{dll name: [function name or '#ordinal']}, ordinary and (unless `delayed` is false)
        delay-loaded together. GNU ld leaves the delay-import directory empty, so only its
        ordinary table tells what the loader maps at start."""
        result = {}
        thunk_size, ordinal_flag = (4, 1 << 31) if self.magic == 0x10B else (8, 1 << 63)
        fmt = "<I" if thunk_size == 4 else "<Q"

        def walk(dll, thunks_rva):
            names = result.setdefault(dll, [])
            at = self.offset(thunks_rva)
            while True:
                thunk = struct.unpack_from(fmt, self.data, at)[0]
                if thunk == 0:
                    break
                if thunk & ordinal_flag:
                    names.append("#%d" % (thunk & 0xFFFF))
                else:
                    names.append(self.cstring((thunk & 0x7FFFFFFF) + 2))
                at += thunk_size

        rva, size = self.dirs[1]
        if rva:
            at = self.offset(rva)
            while True:
                lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, at)
                if name == 0:
                    break
                walk(self.cstring(name), lookup or first)
                at += 20
        rva, size = self.dirs[13]
        if rva and delayed:
            at = self.offset(rva)
            while True:
                attrs, name, _, _, names_rva = struct.unpack_from("<IIIII", self.data, at)
                if name == 0:
                    break
                if not attrs & 1:
                    raise PeError("old-style delay import descriptor")
                walk(self.cstring(name), names_rva)
                at += 32
        return result

    def symbols(self, prefix):
        """{name: RVA} of the COFF symbols whose names start with `prefix` (GNU ld keeps the
        table unless the program is stripped)."""
        d, result = self.data, {}
        if not self.symbols_at or not self.symbol_count:
            return result
        strings = self.symbols_at + 18 * self.symbol_count
        i = 0
        while i < self.symbol_count:
            at = self.symbols_at + 18 * i
            raw = d[at:at + 8]
            if raw[:4] == b"\0\0\0\0":
                start = strings + struct.unpack_from("<I", raw, 4)[0]
                name = d[start:d.index(b"\0", start)].decode("latin-1")
            else:
                name = raw.rstrip(b"\0").decode("latin-1")
            value, section, _, _, aux = struct.unpack_from("<IhHBB", d, at + 8)
            if name.startswith(prefix) and 0 < section <= len(self.sections):
                result[name] = self.sections[section - 1][0] + value  # values count from their section
            i += 1 + aux
        return result

    def delay_slots(self):
        """[(dll, function, slot value)] for every delay-loaded function, found through the
        descriptors' symbols: GNU ld leaves the delay-import directory empty. Before its first
        call a slot must hold the address of the function's loading thunk."""
        thunk_size, ordinal_flag = (4, 1 << 31) if self.magic == 0x10B else (8, 1 << 63)
        fmt = "<I" if thunk_size == 4 else "<Q"
        descriptors = self.symbols("__DELAY_IMPORT_DESCRIPTOR_")  # "___" on i386 starts so too
        result = []
        for name, rva in sorted(descriptors.items()):
            attrs, dll_rva, _, iat, names = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            dll = self.cstring(dll_rva)
            at_names, at_iat = self.offset(names), self.offset(iat)
            while True:
                thunk = struct.unpack_from(fmt, self.data, at_names)[0]
                if thunk == 0:
                    break
                function = "#%d" % (thunk & 0xFFFF) if thunk & ordinal_flag else self.cstring((thunk & 0x7FFFFFFF) + 2)
                result.append((dll, function, struct.unpack_from(fmt, self.data, at_iat)[0]))
                at_names += thunk_size
                at_iat += thunk_size
        return result

    def code_range(self):
        """(first, end) virtual addresses of the first section, where the linker puts .text."""
        va, size, _, _ = self.sections[0]
        return self.image_base + va, self.image_base + va + size

    def exports(self):
        """(exported names, exported ordinals)."""
        rva, size = self.dirs[0]
        if not rva:
            return set(), set()
        at = self.offset(rva)
        base, nfuncs, nnames, _, names_rva = struct.unpack_from("<IIIII", self.data, at + 16)
        names = set()
        if nnames:
            names_at = self.offset(names_rva)
            for i in range(nnames):
                names.add(self.cstring(self.u32(names_at + 4 * i)))
        return names, set(range(base, base + nfuncs))

    def resources(self):
        """{(type, name): [bytes per language]}; type and name are ints or strings."""
        rva, size = self.dirs[2]
        if not rva:
            return {}
        root = self.offset(rva)
        d = self.data

        def entries(directory):
            named, ids = struct.unpack_from("<HH", d, root + directory + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", d, root + directory + 16 + 8 * i)
                if name & 0x80000000:
                    at = root + (name & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", d, at)[0]
                    key = d[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                else:
                    key = name
                yield key, target

        result = {}
        for rtype, type_dir in entries(0):
            if not type_dir & 0x80000000:
                continue
            for rname, name_dir in entries(type_dir & 0x7FFFFFFF):
                if not name_dir & 0x80000000:
                    continue
                for _, leaf in entries(name_dir & 0x7FFFFFFF):
                    data_rva, data_size = struct.unpack_from("<II", d, root + leaf)
                    at = self.offset(data_rva)
                    result.setdefault((rtype, rname), []).append(d[at:at + data_size])
        return result


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


def check_manifest(resources, level, faults):
    blobs = resources.get((RT_MANIFEST, 1))
    if not blobs:
        faults.append("no manifest (resource 24, 1)")
        return
    try:
        root = ET.fromstring(blobs[0])
    except ET.ParseError as e:
        faults.append("manifest is not XML: %s" % e)
        return
    levels = [e.attrib for e in root.iter() if local_name(e.tag) == "requestedExecutionLevel"]
    if len(levels) != 1:
        faults.append("manifest has %d requestedExecutionLevel entries" % len(levels))
    else:
        if levels[0].get("level") != level:
            faults.append("manifest asks for %r, not %r" % (levels[0].get("level"), level))
        if levels[0].get("uiAccess", "false").lower() != "false":
            faults.append("manifest asks for UI access")
    ids = {e.attrib.get("Id", "").lower() for e in root.iter() if local_name(e.tag) == "supportedOS"}
    if ids != SUPPORTED_OS:
        missing = sorted(SUPPORTED_OS - ids)
        extra = sorted(ids - SUPPORTED_OS)
        faults.append("manifest supportedOS ids: missing %s, unknown %s" % (missing, extra))


def check_version(resources, faults):
    blobs = resources.get((RT_VERSION, 1))
    if not blobs:
        faults.append("no version resource")
        return
    if struct.pack("<I", 0xFEEF04BD) not in blobs[0]:
        faults.append("version resource without fixed file information")
    if "FileVersion".encode("utf-16-le") not in blobs[0]:
        faults.append("version resource without a FileVersion string")


def check_icon(resources, faults):
    groups = resources.get((RT_GROUP_ICON, 1))
    if not groups:
        faults.append("no icon group 1")
        return
    group = groups[0]
    count = struct.unpack_from("<H", group, 4)[0] if len(group) >= 6 else 0
    sizes = []
    for i in range(count):
        width, height, _, _, _, _, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        if (RT_ICON, icon_id) not in resources:
            faults.append("icon group 1 names missing icon %d" % icon_id)
        sizes.append(width or 256)
    for wanted in (16, 32):
        if wanted not in sizes:
            faults.append("icon group 1 has no %dx%d image" % (wanted, wanted))


def check_hardening(image, faults):
    flags = image.dll_characteristics
    if not flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE:
        faults.append("no DYNAMICBASE (ASLR)")
    elif not image.dirs[5][0]:
        faults.append("DYNAMICBASE without relocations")
    if not flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT:
        faults.append("no NXCOMPAT (DEP)")
    if image.magic == 0x20B and not flags & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA:
        faults.append("no HIGH_ENTROPY_VA (64-bit ASLR)")


def check_file(path, role, payload_exports):
    """Returns (faults, summary) for one file."""
    faults = []
    try:
        image = PeImage(path)
        want = (AMD64, 0x20B, "x86-64 PE32+") if role == "setup64" else (I386, 0x10B, "i386 PE32")
        if (image.machine, image.magic) != want[:2]:
            faults.append("machine 0x%X, optional header 0x%X (want %s)" % (image.machine, image.magic, want[2]))
        if role == "setup64":
            role = "setup"
        check_hardening(image, faults)
        imports = image.imports()
        first, end = image.code_range()
        for dll, function, slot in image.delay_slots():
            if first <= slot < end:
                continue
            faults.append("delay-loaded %s from %s: its slot holds 0x%X, not its loading thunk "
                          "(the first call would jump there)" % (function, dll, slot))
        if role == "setup":
            for dll in sorted(image.imports(delayed=False)):
                if dll.lower() not in KNOWN_DLLS:
                    faults.append("imports %s at start, not a known DLL of Windows 7 and 10 "
                                  "(a copy beside the program would be loaded)" % dll)
        for dll, names in sorted(imports.items()):
            key = dll.lower()
            if key in payload_exports:
                exported_names, exported_ordinals = payload_exports[key]
                for name in names:
                    if name.startswith("#"):
                        if int(name[1:]) not in exported_ordinals:
                            faults.append("imports ordinal %s that %s does not export" % (name, dll))
                    elif name not in exported_names:
                        faults.append("imports %s from %s, which does not export it" % (name, dll))
            elif key not in SYSTEM_DLLS:
                faults.append("imports %s (%d functions), not a Windows 7 system DLL" % (dll, len(names)))
        resources = image.resources()
        if role == "setup":
            check_manifest(resources, "requireAdministrator", faults)
            check_version(resources, faults)
            check_icon(resources, faults)
            if not any(resources.get(("UIR", 129), [])):
                faults.append("no skin pack (resource \"UIR\" 129)")
        elif role == "launcher":
            check_manifest(resources, "asInvoker", faults)
            check_version(resources, faults)
        base = os.path.basename(path).lower()
        for name in RUNTIME_EXPORTS.get(base, []):
            if name not in image.exports()[0]:
                faults.append("does not export %s (looked up by name at run time)" % name)
        summary = "imports " + ", ".join(sorted(d.lower() for d in imports))
    except (PeError, OSError, struct.error, ValueError) as e:
        faults.append("unreadable: %s" % e)
        summary = ""
    return faults, summary


def payload_exports_in(folder):
    result = {}
    for name in PAYLOAD_DLLS:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            try:
                result[name.lower()] = PeImage(path).exports()
            except (PeError, OSError, struct.error, ValueError):
                result[name.lower()] = (set(), set())
    return result


def shipped_files(tree):
    """(role, path) of every shipped file in a build tree."""
    payload = os.path.join(tree, "payload")
    files = [("setup", os.path.join(tree, "setup", "gcsetup.exe")),
             ("setup", os.path.join(tree, "installer", "gcsetup.exe")),
             ("launcher", os.path.join(payload, "zembraGC.exe"))]
    files += [("dll", os.path.join(payload, name)) for name in PAYLOAD_DLLS]
    listed = {os.path.normcase(p) for _, p in files}
    if os.path.isdir(payload):
        for name in sorted(os.listdir(payload)):
            path = os.path.join(payload, name)
            if name.lower().endswith((".exe", ".dll")) and os.path.normcase(path) not in listed:
                files.append(("dll" if name.lower().endswith(".dll") else "exe", path))
    return files


def main(argv):
    if len(argv) == 4 and argv[1] == "--file":
        files = [(argv[2], argv[3])]
        payload = os.path.dirname(os.path.abspath(argv[3]))
    elif len(argv) == 2:
        tree = argv[1]
        if os.environ.get("GC_SKIP_WIN32"):
            print("SKIP: GC_SKIP_WIN32 is set; the 32-bit tree %s is not built" % tree)
            return SKIP
        if not os.path.isdir(tree):
            print("SKIP: no 32-bit build tree at %s (built with GC_SKIP_WIN32?)" % tree)
            return SKIP
        files = shipped_files(tree)
        payload = os.path.join(tree, "payload")
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    exports = payload_exports_in(payload)
    failed = 0
    for role, path in files:
        if not os.path.isfile(path):
            print("FAIL %s: missing" % path)
            failed += 1
            continue
        faults, summary = check_file(path, role, exports)
        if faults:
            failed += 1
            print("FAIL %s (%s)" % (path, role))
            for fault in faults:
                print("     %s" % fault)
        else:
            print("ok   %s (%s): %s" % (path, role, summary))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
