// The byte-level setup rules: package block reading, install-time block checks, the
// start-up decisions, the unpacking tip text and the entry-name guard.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "setup/install_rules.h"
#include "setup/package_block.h"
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
      // An installer's configuration whose mode lost a bit: no folder to remove.
      {"mode 0 without root", true, "{\"mode\":0,\"channel\":30010,\"lastrun\":\"a.exe\"}", false, 0, 30010, false, true},
      {"mode 0, root not text", true, "{\"mode\":0,\"quiet\":true,\"setup\":{\"root\":7}}", false, 0, 30001, true, false},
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
  };
  for (const Case& c : cases) EXPECT_EQ(gc::IsWindowsEntryName(c.name), c.ok) << c.name.c_str();
}

}  // namespace
