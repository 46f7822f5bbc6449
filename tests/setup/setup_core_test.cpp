// The byte-level setup rules: package block reading, install-time block checks, the
// start-up decisions, the unpacking tip text and the entry-name guard.
#include <gtest/gtest.h>

#include <functional>
#include <cwchar>
#include <string>
#include <vector>

#include "setup/install_rules.h"
#include "setup/package_block.h"
#include "setup/uninstall_record.h"
#include "tests/common/fake_pe_image.h"
#include "setup/startup_settings.h"

namespace {

std::string FakeImage() { return gc::test::FakePeImage(); }

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  gc::StoreLe32(&s[0], v);
  return s;
}

bool Read(const std::string& file, gc::PackageBlock* block) {
  gc::MemorySource source(file);
  return gc::ReadPackageBlockFrom(source, block);
}

TEST(PackageBlock, AppendThenReadRoundTrips) {
  std::string file = FakeImage();
  std::string archive = "PKzip";
  ASSERT_TRUE(gc::AppendPackageBlock(file, "{\"mode\":1}\n", &archive));
  EXPECT_EQ(gc::LoadLe32(file.data() + 0x7C), 0x200u);
  gc::PackageBlock block;
  ASSERT_TRUE(Read(file, &block));
  EXPECT_EQ(block.block_offset, 0x200u);
  EXPECT_EQ(block.file_size, file.size());
  EXPECT_EQ(block.config, "{\"mode\":1}\n");
  size_t at = 0, length = 0;
  EXPECT_EQ(gc::LocateInstallerArchive(file, block.block_offset, &at, &length), 0);
  EXPECT_EQ(file.substr(at, length), archive);
  // Trailing bytes (a signature) are ignored.
  EXPECT_EQ(gc::LocateInstallerArchive(file + "SIGNATURE", block.block_offset, &at, &length), 0);
  EXPECT_EQ(length, archive.size());
}

TEST(PackageBlock, InvalidBlocksAreRejected) {
  std::string good = FakeImage() + Le32(2) + "{}";
  gc::PatchBlockOffset(good, 0x200);
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"plain image", FakeImage()},
      {"offset equals size", [] { std::string f = FakeImage(); gc::PatchBlockOffset(f, 0x200); return f; }()},
      {"length past end", [&] { std::string f = good; gc::StoreLe32(&f[0x200], 3); return f; }()},
      {"length field cut", good.substr(0, 0x202)},
      {"header offset below 4", [] { std::string f = FakeImage(); gc::StoreLe32(&f[0x3C], 2); return f; }()},
      {"header offset past end", [] { std::string f = FakeImage(); gc::StoreLe32(&f[0x3C], 0x7FFFFFF0); return f; }()},
      {"shorter than a DOS header", std::string("MZ")},
  };
  gc::PackageBlock block;
  ASSERT_TRUE(Read(good, &block));
  for (const Case& c : cases) {
    gc::PackageBlock untouched;
    EXPECT_FALSE(Read(c.file, &untouched)) << c.name;
    EXPECT_EQ(untouched.block_offset, 0u) << c.name;
  }
}

TEST(PackageBlock, InstallerChecksGiveTheirCodes) {
  const std::string image = FakeImage();
  const uint32_t offset = static_cast<uint32_t>(image.size());
  struct Case {
    const char* name;
    std::string block;
    int code;
  } cases[] = {
      {"fewer than 8 bytes", Le32(0) + "ab", 3},
      {"configuration runs past the end", Le32(100) + Le32(0), 3},
      {"no room for the archive length", Le32(2) + "{}" + "xy", 3},
      {"archive one byte longer than what follows", Le32(2) + "{}" + Le32(4) + "abc", 5},
      {"archive exactly fits", Le32(2) + "{}" + Le32(3) + "abc", 0},
      {"empty archive", Le32(0) + Le32(0), 0},
  };
  for (const Case& c : cases) {
    size_t at = 0, length = 0;
    EXPECT_EQ(gc::LocateInstallerArchive(image + c.block, offset, &at, &length), c.code) << c.name;
  }
  size_t at = 0, length = 0;
  EXPECT_EQ(gc::LocateInstallerArchive(image, offset + 1, &at, &length), 3) << "offset past the end";
  EXPECT_EQ(gc::LocateInstallerArchive(image + Le32(2) + "{}" + Le32(3) + "abc", offset, &at, &length), 0);
  EXPECT_EQ(at, offset + 10u);
  EXPECT_EQ(length, 3u);

  // On the file the lengths are read where they lie: a read that fails is the file's
  // fault (2), never a verdict on the bounds, and leaves the results alone.
  class Unreadable : public gc::ByteSource {
   public:
    uint64_t Size() const override { return 4096; }
    bool ReadAt(uint64_t, void*, size_t) override { return false; }
  } unreadable;
  uint64_t at64 = 7, length64 = 9;
  EXPECT_EQ(gc::LocateInstallerArchive(unreadable, 100, &at64, &length64), 2);
  EXPECT_EQ(gc::LocateInstallerArchive(unreadable, 4090, &at64, &length64), 3) << "no room, nothing read";
  EXPECT_EQ(at64, 7u);
  EXPECT_EQ(length64, 9u);
}

TEST(PackageBlock, ProgramImageCheck) {
  std::string carrying = FakeImage();
  gc::PatchBlockOffset(carrying, 0x200);
  std::string no_pe = FakeImage();
  no_pe[0x80] = 'X';
  EXPECT_EQ(gc::CheckProgramImage(FakeImage()), "");
  EXPECT_NE(gc::CheckProgramImage(carrying).find("already carries"), std::string::npos);
  EXPECT_NE(gc::CheckProgramImage(no_pe).find("PE signature"), std::string::npos);
  EXPECT_NE(gc::CheckProgramImage("{\"mode\":1}").find("MZ"), std::string::npos);
}

// A file of nearly 4 GiB (as a planted unins000.exe can be) whose block claims a
// configuration of almost all of it: refused by its length, never allocated.
TEST(PackageBlock, HugeConfigurationIsRefusedWithoutAllocating) {
  class HugeFile : public gc::ByteSource {
   public:
    explicit HugeFile(uint32_t config_length) : config_length_(config_length) { head_ = FakeImage(); }
    uint64_t Size() const override { return 0xFFFFFF00u; }
    bool ReadAt(uint64_t offset, void* out, size_t count) override {
      // The image, its block offset field pointing at the image's end, then the length.
      std::string bytes = head_;
      gc::PatchBlockOffset(bytes, static_cast<uint32_t>(head_.size()));
      bytes += Le32(config_length_);
      unsigned char* to = static_cast<unsigned char*>(out);
      for (size_t i = 0; i < count; ++i) to[i] = offset + i < bytes.size() ? bytes[offset + i] : '{';
      return count <= 0x1000000;  // a reader asking for more would be allocating it
    }

   private:
    uint32_t config_length_;
    std::string head_;
  };
  HugeFile huge(0xF0000000u);
  gc::PackageBlock block;
  EXPECT_FALSE(gc::ReadPackageBlockFrom(huge, &block));
  HugeFile just_over(gc::kMaxConfigLength + 1);
  EXPECT_FALSE(gc::ReadPackageBlockFrom(just_over, &block));
  HugeFile small(100);
  ASSERT_TRUE(gc::ReadPackageBlockFrom(small, &block));
  EXPECT_EQ(block.config, std::string(100, '{'));
}

TEST(StartupSettings, ConfigurationDecidesModeChannelQuiet) {
  struct Case {
    const char* name;
    bool block_ok;
    const char* text;
    bool mode_read;
    int mode;
    int channel;
    bool quiet;
    bool shows_error;
  } cases[] = {
      {"installer", true, "{\"mode\":2,\"channel\":30010}", true, 2, 30010, false, true},
      {"uninstaller", true, "{\"mode\":0,\"setup\":{\"root\":\"Qzpc\"}}", true, 0, 30001, false, true},
      {"mode as text", true, "{\"mode\":\"0\",\"quiet\":true,\"setup\":{\"root\":\"Qzpc\"}}", true, 0, 30001, true, false},
      // A record without a folder to remove is read as a record: the uninstall refuses it.
      {"mode 0 without root", true, "{\"mode\":0,\"channel\":30010,\"lastrun\":\"a.exe\"}", true, 0, 30010, false, true},
      {"mode 0, root not text", true, "{\"mode\":0,\"quiet\":true,\"setup\":{\"root\":7}}", true, 0, 30001, true, false},
      {"no mode, quiet", true, "{\"quiet\":true}", false, 1, 30001, true, false},
      {"no mode", true, "{\"channel\":5}", false, 1, 5, false, true},
      {"unparsable", true, "{\"mode\":", false, 1, 30001, false, true},
      {"no block", false, "{\"mode\":1}", false, 1, 30001, false, true},
  };
  for (const Case& c : cases) {
    StartupSettings s;
    EXPECT_EQ(gc::ReadStartupConfig(c.block_ok, c.text, &s), c.mode_read) << c.name;
    EXPECT_EQ(s.mode, c.mode) << c.name;
    EXPECT_EQ(s.channel, c.channel) << c.name;
    EXPECT_EQ(s.quiet, c.quiet) << c.name;
    if (!c.mode_read) {
      EXPECT_EQ(gc::ShowsPackageError(s), c.shows_error) << c.name;
    }
  }
}

TEST(StartupSettings, ElevationOnlyForLimitedAdministratorOnVista) {
  struct Case {
    gc::ElevationFacts facts;
    bool elevate;
  } cases[] = {
      {{true, true, 3, true}, true},
      {{false, true, 3, true}, false},   // XP
      {{true, true, 2, true}, false},    // already elevated
      {{true, true, 3, false}, false},   // standard user
      {{true, false, 3, true}, false},   // query failed
  };
  for (const Case& c : cases) EXPECT_EQ(gc::ShouldElevate(c.facts), c.elevate);
  EXPECT_EQ(gc::BuildParameterText({L"/q", L"/D", L"C:\\My Games"}), L" /q /D \"C:\\My Games\"");
  EXPECT_EQ(gc::BuildParameterText({}), L"");
}

TEST(StartupSettings, ParameterTextQuotesForTheArgumentSplitter) {
  struct Case {
    const char* name;
    std::wstring argument;
    std::wstring quoted;
  } cases[] = {
      {"plain", L"/q", L"/q"},
      {"plain backslashes stay single", L"C:\\A\\", L"C:\\A\\"},
      {"blank", L"C:\\My Games", L"\"C:\\My Games\""},
      // a single backslash before the closing quote would escape it
      {"trailing backslash", L"C:\\My Games\\", L"\"C:\\My Games\\\\\""},
      {"two trailing backslashes", L"a b\\\\", L"\"a b\\\\\\\\\""},
      {"empty", L"", L"\"\""},
      {"embedded quote", L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {"backslash before quote", L"a\\\"b", L"\"a\\\\\\\"b\""},
      {"backslashes inside stay single", L"a\\b c", L"\"a\\b c\""},
      {"tab", L"a\tb", L"\"a\tb\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gc::BuildParameterText({c.argument}), L" " + c.quoted) << c.name;
  }
  EXPECT_EQ(gc::BuildParameterText({L"/D", L"C:\\My Games\\", L"/q"}),
            L" /D \"C:\\My Games\\\\\" /q");
}

TEST(StartupSettings, RelocationPlan) {
  const std::wstring temp = L"C:\\Users\\u\\Temp\\";
  EXPECT_EQ(gc::RelocationFolder(temp, 0x0123456789ABCDEFull), L"C:\\Users\\u\\Temp\\PintoraGC.0123456789ABCDEF");
  gc::RelocationPlan vista = gc::PlanRelocation(L"D:\\Games\\unins000.exe", temp, true, {L"/q"});
  EXPECT_FALSE(vista.already_relocated);
  EXPECT_EQ(vista.verb, L"runas");
  EXPECT_EQ(vista.parameters, L" /q");
  EXPECT_EQ(vista.show, 1);
  gc::RelocationPlan xp =
      gc::PlanRelocation(L"c:\\users\\U\\temp\\pintoragc.00000000deadbeef\\UNINS000.EXE", temp, false, {L"/q"});
  EXPECT_TRUE(xp.already_relocated);
  EXPECT_EQ(xp.verb, L"open");
  EXPECT_EQ(xp.parameters, L"");
  EXPECT_EQ(xp.show, 5);

  // Only a copy in a relocation folder directly below the temporary folder counts; the
  // fixed folder older versions used, and look-alikes, make a new copy.
  struct Case {
    const wchar_t* own;
    bool relocated;
  } cases[] = {
      {L"C:\\Users\\u\\Temp\\PintoraGC.0123456789ABCDEF\\unins000.exe", true},
      {L"C:\\Users\\u\\Temp\\PintoraGC\\unins000.exe", false},
      {L"C:\\Users\\u\\Temp\\PintoraGC.0123456789ABCDE\\unins000.exe", false},     // 15 digits
      {L"C:\\Users\\u\\Temp\\PintoraGC.0123456789ABCDEG\\unins000.exe", false},    // not hexadecimal
      {L"C:\\Users\\u\\Temp\\PintoraGC.0123456789ABCDEF\\x\\unins000.exe", false},
      {L"C:\\Users\\u\\Temp\\PintoraGC.0123456789ABCDEF\\gcsetup.exe", false},
      {L"D:\\Temp\\PintoraGC.0123456789ABCDEF\\unins000.exe", false},
      {L"C:\\Users\\u\\Temp\\unins000.exe", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gc::PlanRelocation(c.own, temp, true, {}).already_relocated, c.relocated) << std::string(c.own, c.own + wcslen(c.own));
}

TEST(StartupSettings, ConfirmedChoicesSwitch) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    bool read;
    bool emulator;
    bool game_data;
  } cases[] = {
      {"none", {L"unins000.exe", L"/log"}, false, false, false},
      {"both", {L"unins000.exe", L"/confirmed=11"}, true, true, true},
      {"emulator only", {L"unins000.exe", L"/confirmed=10", L"/log=C:\\a.log"}, true, true, false},
      {"neither", {L"unins000.exe", L"/confirmed=00"}, true, false, false},
      {"the last one counts", {L"unins000.exe", L"/confirmed=11", L"/confirmed=01"}, true, false, true},
      {"one digit", {L"unins000.exe", L"/confirmed=1"}, false, false, false},
      {"three digits", {L"unins000.exe", L"/confirmed=110"}, false, false, false},
      {"not a bit", {L"unins000.exe", L"/confirmed=12"}, false, false, false},
      {"empty", {L"unins000.exe", L"/confirmed="}, false, false, false},
      {"case matters", {L"unins000.exe", L"/CONFIRMED=11"}, false, false, false},
      // a malformed last switch is not replaced by an earlier good one
      {"malformed last", {L"unins000.exe", L"/confirmed=11", L"/confirmed=x"}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gc::UninstallChoices choices{true, true};
    EXPECT_EQ(gc::ReadConfirmedChoices(c.args, &choices), c.read);
    EXPECT_EQ(choices.uninstall_emulator, c.read ? c.emulator : true) << "untouched unless read";
    EXPECT_EQ(choices.delete_game_data, c.read ? c.game_data : true);
  }

  // A switch that came with the arguments is dropped: the copy reads what was confirmed.
  const std::vector<std::wstring> handed =
      gc::WithConfirmedChoices({L"/confirmed=11", L"/log=C:\\a b.log", L"/confirmed=bad"}, {false, true});
  EXPECT_EQ(handed, (std::vector<std::wstring>{L"/log=C:\\a b.log", L"/confirmed=01"}));
  for (const gc::UninstallChoices& sent : {gc::UninstallChoices{false, false}, gc::UninstallChoices{true, false},
                                           gc::UninstallChoices{true, true}}) {
    gc::UninstallChoices read;
    ASSERT_TRUE(gc::ReadConfirmedChoices(gc::WithConfirmedChoices({L"/log"}, sent), &read));
    EXPECT_EQ(read.uninstall_emulator, sent.uninstall_emulator);
    EXPECT_EQ(read.delete_game_data, sent.delete_game_data);
  }
}

TEST(StartupSettings, CommandLineIsCaseSensitive) {
  struct Case {
    std::vector<std::wstring> args;
    bool quiet;
    std::wstring base;
    bool update;
  } cases[] = {
      {{L"setup.exe", L"/q", L"/D", L"C:\\A", L"/update"}, true, L"C:\\A", true},
      {{L"setup.exe", L"/Q", L"/d", L"C:\\A", L"/UPDATE"}, false, L"", false},
      {{L"setup.exe", L"/D"}, false, L"", false},                      // "/D" last: ignored
      {{L"setup.exe", L"/D", L"C:\\A", L"/D", L"C:\\B"}, false, L"C:\\B", false},
      {{L"setup.exe", L"/D", L"/q"}, false, L"/q", false},             // consumed as the folder
  };
  for (const Case& c : cases) {
    StartupSettings s;
    gc::ReadCommandLine(c.args, &s);
    EXPECT_EQ(s.quiet, c.quiet);
    EXPECT_EQ(s.base_folder, c.base);
    EXPECT_EQ(s.update, c.update);
  }
}

TEST(InstallRules, TipTextShortening) {
  const std::wstring prefix = L"正在安装，请稍后...(";
  EXPECT_EQ(gc::InstallTipText(L"C:\\Games", L"sub/a.txt"), prefix + L"C:\\Games\\sub\\a.txt)");
  std::wstring d40(40, L'd'), n8(8, L'n'), n9(9, L'n');
  EXPECT_EQ(gc::InstallTipText(d40, n8), prefix + d40 + L"\\" + n8 + L")");  // 48: not shortened
  EXPECT_EQ(gc::InstallTipText(d40, n9), prefix + std::wstring(37, L'd') + L"..." + n9 + L")");
  std::wstring n50 = std::wstring(4, L'x') + std::wstring(46, L'n');
  EXPECT_EQ(gc::InstallTipText(L"C:", n50), prefix + L"..." + std::wstring(46, L'n') + L")");
  std::wstring n46(46, L'n');
  EXPECT_EQ(gc::InstallTipText(L"C:\\x", n46), prefix + L"..." + n46 + L")");  // k = 0
}

TEST(InstallRules, EntryNamesStayInside) {
  struct Case {
    const wchar_t* name;
    bool safe;
  } cases[] = {
      {L"a.txt", true},        {L"sub/", true},          {L"sub/./a.txt", true},
      {L"a..b.txt", true},     {L"..", false},           {L"../evil.txt", false},
      {L"sub/../../x", false}, {L"sub\\..\\..\\x", false}, {L"/abs.txt", false},
      {L"\\abs.txt", false},   {L"\\\\server\\share\\x", false}, {L"C:/evil.txt", false},
      {L"c:evil.txt", false},  {L"a.txt:stream", false}, {L"sub/.../x", false},
      {L"sub/.. /x", false},   {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(gc::IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(InstallRules, EntryNamesWindowsCanHold) {
  struct Case {
    std::wstring name;
    bool ok;
  } cases[] = {
      {L"a.txt", true},          {L"sub/", true},            {L"sub/./a.txt", true},
      {L"数据/数据.txt", true},  {L"con.d/a.txt", false},    {L"console.txt", true},
      {L"COM10", true},          {L"lpt", true},             {L"a b/c d.txt", true},
      {L"a*.txt", false},        {L"a?.txt", false},         {L"\"a\".txt", false},
      {L"a<b", false},           {L"a>b", false},            {L"a|b", false},
      {L"a.txt:ads", false},     {L"sub\\b:ads\\x", false},  {L"tab\there", false},
      {std::wstring(L"nul\0x", 5), false},                   {L"a\x7f", false},
      {L"dot./a.txt", false},    {L"a.txt.", false},         {L"blank /a.txt", false},
      {L"sub/trailing ", false}, {L"CON", false},            {L"nul.txt", false},
      {L"sub/Aux.tar.gz", false}, {L"prn", false},           {L"com1", false},
      {L"LPT9.log", false},      {L"conin$", false},         {L"CONOUT$.x", false},
      {L"nul .txt", false},      {L"sub\\NUL\\a.txt", false},
      // Superscript one to three are device digits too; other superscripts are not.
      {L"COM\u00B9", false},     {L"lpt\u00B2.txt", false}, {L"sub/COM\u00B3", false},
      {L"COM\u2074", true},
      // Shaped like 8.3 aliases: they could reach another name's file.
      {L"PROGRA~1", false},      {L"LONGNA~1.TXT", false},   {L"sub/AB~12/x.txt", false},
      {L"a~b.txt", true},        {L"~1", false},             {L"name~1.text", true},
      {L"verylongname~1.txt", true}, {L"backup~", true},
  };
  for (const Case& c : cases) EXPECT_EQ(gc::IsWindowsEntryName(c.name), c.ok) << c.name.c_str();
}

TEST(InstallRules, CommandsRunFromAFolderQuoteTheirProgram) {
  struct Case {
    const wchar_t* command;
    const wchar_t* program;  // null: refused
    const wchar_t* parameters;
  } cases[] = {
      {L"tool.exe", L"C:\\Program Files (x86)\\My Games\\tool.exe", L""},
      {L"bin/tool.exe --x \"a b\"", L"C:\\Program Files (x86)\\My Games\\bin\\tool.exe", L"--x \"a b\""},
      {L"\"my tool.exe\" /S", L"C:\\Program Files (x86)\\My Games\\my tool.exe", L"/S"},
      {L"  tool.exe\t/q  ", L"C:\\Program Files (x86)\\My Games\\tool.exe", L"/q"},
      {L"", nullptr, nullptr},
      {L"\"\" x", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::wstring program, parameters;
    const bool ok = gc::SplitFolderCommand(L"C:\\Program Files (x86)\\My Games", c.command, &program, &parameters);
    ASSERT_EQ(ok, c.program != nullptr) << c.command;
    if (!ok) continue;
    EXPECT_EQ(program, c.program) << c.command;
    EXPECT_EQ(parameters, c.parameters) << c.command;
  }
  EXPECT_EQ(gc::QuotedCommandLine(L"C:\\My Games\\a.exe", L"/q"), L"\"C:\\My Games\\a.exe\" /q");
  EXPECT_EQ(gc::QuotedCommandLine(L"C:\\My Games\\a.exe", L""), L"\"C:\\My Games\\a.exe\"");
}

TEST(UninstallRecord, CanonicalPaths) {
  struct Case {
    const wchar_t* path;
    const wchar_t* canonical;  // empty: refused
  } cases[] = {
      {L"c:\\Games\\x", L"C:\\Games\\x"},
      {L"C:/Games/sub/a.txt", L"C:\\Games\\sub\\a.txt"},
      {L"C:\\Games\\\\x\\.\\y\\", L"C:\\Games\\x\\y"},
      {L"C:\\Games\\x\\..\\..\\Windows", L"C:\\Windows"},
      {L"C:\\", L"C:\\"},
      {L"C:\\a\\..", L"C:\\"},
      {L"C:\\..", L""},
      {L"C:\\a\\..\\..\\b", L""},
      {L"C:\\a. \\b", L"C:\\a\\b"},  // Windows drops the trailing dot and blank
      {L"C:\\a\\...\\b", L""},
      {L"C:\\a\\file.txt:stream", L""},
      {L"C:relative", L""},
      {L"relative\\x", L""},
      {L"\\rooted", L""},
      {L"\\\\?\\C:\\x", L""},
      {L"\\\\.\\PhysicalDrive0", L""},
      {L"\\\\server\\share\\x\\..\\y", L"\\\\server\\share\\y"},
      {L"\\\\server\\share\\..", L""},
      {L"\\\\server", L""},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(gc::CanonicalPath(c.path), c.canonical) << c.path;
  EXPECT_TRUE(gc::IsDriveOrShareRoot(L"C:\\"));
  EXPECT_TRUE(gc::IsDriveOrShareRoot(L"\\\\server\\share"));
  EXPECT_FALSE(gc::IsDriveOrShareRoot(L"C:\\x"));
  EXPECT_TRUE(gc::IsInsideFolder(L"C:\\GAMES\\x", L"C:\\Games"));
  EXPECT_FALSE(gc::IsInsideFolder(L"C:\\Games", L"C:\\Games"));
  EXPECT_FALSE(gc::IsInsideFolder(L"C:\\Games2\\x", L"C:\\Games"));
  EXPECT_TRUE(gc::IsInsideFolder(L"C:\\x", L"C:\\"));
}

// Records as a standard user could rewrite them: each breaks one rule, and a broken rule
// leaves the plan untouched.
TEST(UninstallRecord, RulesOfARecord) {
  const std::vector<std::wstring> protected_folders = {L"C:\\Windows", L"C:\\Program Files",
                                                       L"C:\\Users\\bob", L"C:\\Users\\bob\\AppData\\Roaming"};
  auto good = [] {
    gc::RecordPaths paths;
    paths.root = L"C:\\Program Files\\ZBgame\\zembraGC";
    paths.files = {paths.root + L"\\zembraGC.exe", paths.root + L"\\sub/notes.txt", paths.root + L"\\./a.txt"};
    paths.folders = {paths.root, paths.root + L"\\sub"};
    paths.shortcut_names = {L"Sorvu手游模拟器", L""};
    paths.commands = {L"uninst.exe /S", L"\"tools/clean up.exe\"", L"  "};
    return paths;
  };
  struct Case {
    const char* name;
    std::function<void(gc::RecordPaths&)> change;
    gc::RecordFault fault;
  } cases[] = {
      {"as written", [](gc::RecordPaths&) {}, gc::RecordFault::kNone},
      {"no root", [](gc::RecordPaths& p) { p.root.clear(); }, gc::RecordFault::kNoRoot},
      {"relative root", [](gc::RecordPaths& p) { p.root = L"ZBgame"; }, gc::RecordFault::kRootNotUsable},
      {"drive root", [](gc::RecordPaths& p) { p.root = L"C:\\"; }, gc::RecordFault::kRootNotUsable},
      {"share root", [](gc::RecordPaths& p) { p.root = L"\\\\pc\\c$"; }, gc::RecordFault::kRootNotUsable},
      {"system root", [](gc::RecordPaths& p) { p.root = L"c:\\windows\\"; }, gc::RecordFault::kRootNotUsable},
      {"Program Files itself", [](gc::RecordPaths& p) { p.root = L"C:\\Program Files\\ZBgame\\.."; },
       gc::RecordFault::kRootNotUsable},
      {"parent of a profile folder", [](gc::RecordPaths& p) { p.root = L"C:\\Users"; }, gc::RecordFault::kRootNotUsable},
      {"absolute file elsewhere", [](gc::RecordPaths& p) { p.files.push_back(L"C:\\Windows\\win.ini"); },
       gc::RecordFault::kFileOutside},
      {"file climbing out", [](gc::RecordPaths& p) { p.files.push_back(p.root + L"\\..\\..\\evil.txt"); },
       gc::RecordFault::kFileOutside},
      {"file named like the root's sibling", [](gc::RecordPaths& p) { p.files.push_back(p.root + L"2\\a.txt"); },
       gc::RecordFault::kFileOutside},
      {"the root as a file", [](gc::RecordPaths& p) { p.files.push_back(p.root); }, gc::RecordFault::kFileOutside},
      {"undecodable file", [](gc::RecordPaths& p) { p.files.push_back(L""); }, gc::RecordFault::kFileOutside},
      {"folder above the root", [](gc::RecordPaths& p) { p.folders.push_back(p.root + L"\\.."); },
       gc::RecordFault::kFolderOutside},
      {"shortcut name climbing", [](gc::RecordPaths& p) { p.shortcut_names.push_back(L"..\\..\\Windows\\x"); },
       gc::RecordFault::kShortcutName},
      {"shortcut name with a slash", [](gc::RecordPaths& p) { p.shortcut_names.push_back(L"a/b"); },
       gc::RecordFault::kShortcutName},
      {"shortcut name of dots", [](gc::RecordPaths& p) { p.shortcut_names.push_back(L".."); },
       gc::RecordFault::kShortcutName},
      {"command outside", [](gc::RecordPaths& p) { p.commands.push_back(L"..\\..\\Windows\\cmd.exe /c x"); },
       gc::RecordFault::kCommandOutside},
      {"command by absolute path", [](gc::RecordPaths& p) { p.commands.push_back(L"C:\\Windows\\cmd.exe"); },
       gc::RecordFault::kCommandOutside},
  };
  for (const Case& c : cases) {
    gc::RecordPaths paths = good();
    c.change(paths);
    gc::UninstallPlan plan;
    plan.root = L"untouched";
    EXPECT_EQ(gc::PlanUninstall(paths, protected_folders, &plan), c.fault) << c.name;
    if (c.fault != gc::RecordFault::kNone) {
      EXPECT_EQ(plan.root, L"untouched") << c.name;
    }
  }

  gc::UninstallPlan plan;
  ASSERT_EQ(gc::PlanUninstall(good(), protected_folders, &plan), gc::RecordFault::kNone);
  const std::wstring root = L"C:\\Program Files\\ZBgame\\zembraGC";
  EXPECT_EQ(plan.root, root);
  EXPECT_EQ(plan.files, (std::vector<std::wstring>{root + L"\\zembraGC.exe", root + L"\\sub\\notes.txt", root + L"\\a.txt"}));
  ASSERT_EQ(plan.commands.size(), 2u) << "a blank command is left out";
  EXPECT_EQ(plan.commands[0].program, root + L"\\uninst.exe");
  EXPECT_EQ(plan.commands[0].line, L"\"" + root + L"\\uninst.exe\" /S");
  EXPECT_EQ(plan.commands[1].line, L"\"" + root + L"\\tools\\clean up.exe\"");
}

TEST(InstallRules, ChosenFolders) {
  const std::vector<std::wstring> refused = {L"C:\\Windows", L"C:\\Program Files", L"C:\\Program Files (x86)"};
  struct Case {
    const wchar_t* folder;
    gc::FolderFault fault;
  } cases[] = {
      {L"D:\\Games", gc::FolderFault::kNone},
      {L"D:/Games/sub", gc::FolderFault::kNone},
      {L"C:\\Program Files\\Games", gc::FolderFault::kNone},
      {L"Games", gc::FolderFault::kNotAbsolute},
      {L"C:Games", gc::FolderFault::kNotAbsolute},
      {L"", gc::FolderFault::kNotAbsolute},
      {L"C:\\", gc::FolderFault::kRoot},
      {L"d:", gc::FolderFault::kNotAbsolute},
      {L"C:/", gc::FolderFault::kRoot},
      {L"C:\\Games\\..", gc::FolderFault::kRoot},
      {L"c:\\windows", gc::FolderFault::kProtected},
      {L"C:/Program Files (x86)/", gc::FolderFault::kProtected},
  };
  for (const Case& c : cases) EXPECT_EQ(gc::CheckChosenFolder(c.folder, refused), c.fault) << c.folder;
}

}  // namespace
