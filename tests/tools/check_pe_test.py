#!/usr/bin/env python3
"""The static PE check against small binaries built here with the 32-bit cross compiler:
a clean set passes, and each kind of fault the shipped programs could carry is reported."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import check_pe  # noqa: E402

CC32 = "i686-w64-mingw32-gcc"
CC64 = "x86_64-w64-mingw32-gcc"
MAKE_DELAY_LIB = os.path.join(HERE, "..", "..", "scripts", "make_delay_lib.py")
WINDRES32 = "i686-w64-mingw32-windres"
DLLTOOL32 = "i686-w64-mingw32-dlltool"

MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>
    <requestedExecutionLevel level="%s" uiAccess="false"/>
  </requestedPrivileges></security></trustInfo>
  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1"><application>%s</application></compatibility>
</assembly>
"""


class CheckPeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="check_pe_")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def run_tool(self, *args):
        subprocess.run(args, check=True, cwd=self.dir)

    def folder(self, name):
        path = self.path(name)
        os.makedirs(path, exist_ok=True)
        return path

    def faults(self, role, path):
        faults, _ = check_pe.check_file(path, role, check_pe.payload_exports_in(os.path.dirname(path)))
        return faults

    def assertFault(self, faults, fragment):
        self.assertTrue(any(fragment in f for f in faults), "no fault with %r in %r" % (fragment, faults))

    def test_clean_dll_and_importer_pass(self):
        out = self.folder("clean")
        src = self.write("hub.c", "__declspec(dllexport) void* CreateHubview(int a, int b, const void* v)"
                                  " { return 0; }\n"
                                  "__declspec(dllexport) int KvHelper(void) { return 1; }\n")
        self.run_tool(CC32, "-shared", "-o", os.path.join(out, "Hubview.dll"), src,
                      "-Wl,--out-implib," + self.path("libhub.a"))
        exe = self.write("use.c", "int KvHelper(void);\n#include <windows.h>\n"
                                  "int main(void) { MessageBoxA(0, \"\", \"\", 0); return KvHelper(); }\n")
        self.run_tool(CC32, "-o", os.path.join(out, "use.exe"), exe, self.path("libhub.a"), "-luser32")
        self.assertEqual(self.faults("dll", os.path.join(out, "Hubview.dll")), [])
        self.assertEqual(self.faults("exe", os.path.join(out, "use.exe")), [])

    def test_zlib_from_a_dll_is_rejected(self):
        out = self.folder("zlib")
        src = self.write("z.c", "#include <zlib.h>\nint main(void) { return zlibVersion()[0]; }\n")
        self.run_tool(CC32, "-o", os.path.join(out, "z.exe"), src, "-lz")
        self.assertFault(self.faults("exe", os.path.join(out, "z.exe")), "imports zlib1.dll")
        # The same program with the static archive imports no DLL of ours or zlib's.
        self.run_tool(CC32, "-static", "-o", os.path.join(out, "zs.exe"), src, "/usr/i686-w64-mingw32/lib/libz.a")
        self.assertEqual(self.faults("exe", os.path.join(out, "zs.exe")), [])

    def test_stdcall_decorated_export_is_rejected(self):
        out = self.folder("stdcall")
        # A WINAPI slip: the 32-bit export becomes CreateHubview@12.
        src = self.write("hub_std.c", "__declspec(dllexport) void* __stdcall CreateHubview(int a, int b,"
                                      " const void* v) { return 0; }\n"
                                      "__declspec(dllexport) void __stdcall Probe(void) {}\n")
        self.run_tool(CC32, "-shared", "-o", os.path.join(out, "Hubview.dll"), src)
        self.assertFault(self.faults("dll", os.path.join(out, "Hubview.dll")), "does not export CreateHubview")
        # An importer built against the undecorated name, as a header without WINAPI declares it.
        self.write("kv.def", "LIBRARY Hubview.dll\nEXPORTS\nProbe\n")
        self.run_tool(DLLTOOL32, "-d", "kv.def", "-l", "libkv.a")
        exe = self.write("probe.c", "void Probe(void);\nint main(void) { Probe(); return 0; }\n")
        self.run_tool(CC32, "-o", os.path.join(out, "probe.exe"), exe, self.path("libkv.a"))
        self.assertFault(self.faults("exe", os.path.join(out, "probe.exe")),
                         "imports Probe from Hubview.dll, which does not export it")

    def test_64_bit_program_is_rejected(self):
        out = self.folder("x64")
        src = self.write("plain.c", "int main(void) { return 0; }\n")
        self.run_tool(CC64, "-o", os.path.join(out, "plain.exe"), src)
        self.assertFault(self.faults("exe", os.path.join(out, "plain.exe")), "machine 0x8664")

    def test_setup_program_resources_are_required(self):
        out = self.folder("manifest")
        ids = "".join('<supportedOS Id="%s"/>' % i for i in sorted(check_pe.SUPPORTED_OS))
        # asInvoker, and Windows 10 missing from the compatibility list.
        short_ids = ids.replace('<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>', "")
        self.write("invoker.manifest", MANIFEST % ("asInvoker", short_ids))
        rc = self.write("invoker.rc", '1 24 "invoker.manifest"\n')
        self.run_tool(WINDRES32, rc, "-O", "coff", "-o", self.path("invoker.res.o"))
        src = self.write("setup.c", "int main(void) { return 0; }\n")
        exe = os.path.join(out, "gcsetup.exe")
        self.run_tool(CC32, "-o", exe, src, self.path("invoker.res.o"))
        faults = self.faults("setup", exe)
        self.assertFault(faults, "manifest asks for 'asInvoker', not 'requireAdministrator'")
        self.assertFault(faults, "missing ['{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']")
        self.assertFault(faults, 'no skin pack (resource "UIR" 129)')
        self.assertFault(faults, "no version resource")
        self.assertFault(faults, "no icon group 1")
        # The launcher's role accepts asInvoker but still wants all five ids.
        launcher_faults = self.faults("launcher", exe)
        self.assertFalse(any("asks for" in f for f in launcher_faults), launcher_faults)
        self.assertFault(launcher_faults, "supportedOS")

    def hardening_faults(self, faults):
        return [f for f in faults if "DYNAMICBASE" in f or "NXCOMPAT" in f or "HIGH_ENTROPY_VA" in f]

    def test_hardening_flags_are_required(self):
        out = self.folder("flags")
        src = self.write("flags.c", "int main(void) { return 0; }\n")
        cases = [  # (name, compiler, role, linker flags, expected fault or None)
            ("default32", CC32, "exe", [], None),
            ("default64", CC64, "setup64", [], None),
            ("no_nx", CC32, "exe", ["-Wl,--disable-nxcompat"], "no NXCOMPAT"),
            ("no_aslr", CC32, "exe", ["-Wl,--disable-dynamicbase"], "no DYNAMICBASE"),
            # ld drops the flag with the relocations; the row below sets it again by hand
            ("no_relocs", CC32, "exe", ["-Wl,--disable-reloc-section"], "no DYNAMICBASE"),
            ("no_high_entropy", CC64, "setup64", ["-Wl,--disable-high-entropy-va"], "no HIGH_ENTROPY_VA"),
        ]
        for name, cc, role, flags, expected in cases:
            with self.subTest(name):
                exe = os.path.join(out, name + ".exe")
                self.run_tool(cc, "-o", exe, src, *flags)
                found = self.hardening_faults(self.faults(role, exe))
                self.assertEqual([f.split(" (")[0] for f in found], [expected] if expected else [])
        # A flag that promises ASLR over an image the loader cannot move.
        patched = os.path.join(out, "no_relocs.exe")
        with open(patched, "r+b") as f:
            data = bytearray(f.read())
            at = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 70
            struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] | 0x40)
            f.seek(0)
            f.write(data)
        self.assertEqual(self.hardening_faults(self.faults("exe", patched)), ["DYNAMICBASE without relocations"])

    def test_setup_program_imports_only_known_dlls_at_start(self):
        out = self.folder("known")
        src = self.write("ver.c", "#include <windows.h>\n"
                                  "int main(void) { return (int)GetFileVersionInfoSizeW(L\"x\", 0); }\n")
        static_exe = os.path.join(out, "static.exe")
        self.run_tool(CC32, "-o", static_exe, src, "-lversion")
        self.assertFault(self.faults("setup", static_exe), "imports VERSION.dll at start")
        # The same call through a delay-load twin of libversion.a keeps version.dll out of the table.
        self.run_tool(sys.executable, MAKE_DELAY_LIB, "--tool-prefix", "i686-w64-mingw32-",
                      "--import-lib", "/usr/i686-w64-mingw32/lib/libversion.a", "--out", self.path("libversion.a"))
        delayed_exe = os.path.join(out, "delayed.exe")
        self.run_tool(CC32, "-o", delayed_exe, src, "-L" + self.dir, "-lversion")
        self.assertNotIn("version.dll", {d.lower() for d in check_pe.PeImage(delayed_exe).imports(delayed=False)})
        self.assertFalse([f for f in self.faults("setup", delayed_exe) if "at start" in f])
        # A DLL that is no system DLL at all, statically imported, as a planted one would be.
        self.write("planted.def", "LIBRARY planted.dll\nEXPORTS\nPlanted\n")
        self.run_tool(DLLTOOL32, "-d", "planted.def", "-l", "libplanted.a")
        exe = self.write("planted.c", "void Planted(void);\nint main(void) { Planted(); return 0; }\n")
        planted_exe = os.path.join(out, "planted.exe")
        self.run_tool(CC32, "-o", planted_exe, exe, self.path("libplanted.a"))
        faults = self.faults("setup", planted_exe)
        self.assertFault(faults, "imports planted.dll at start")
        self.assertFault(faults, "imports planted.dll (1 functions), not a Windows 7 system DLL")

    def test_tree_checks_report_missing_and_skip(self):
        self.assertEqual(check_pe.main(["check_pe.py", self.path("no_such_tree")]), check_pe.SKIP)
        tree = self.folder("tree")
        # A tree that exists is checked, whatever the developer's own skip setting says.
        skip = os.environ.pop("GC_SKIP_WIN32", None)
        try:
            self.assertEqual(check_pe.main(["check_pe.py", tree]), 1)  # every shipped file missing
        finally:
            if skip is not None:
                os.environ["GC_SKIP_WIN32"] = skip


if __name__ == "__main__":
    unittest.main(verbosity=2)
