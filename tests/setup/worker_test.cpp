// The install and uninstall workers against a real installer made by the packaging
// tool, run with a recording work context. Registry keys are the product's real ones
// (the test prefix is disposable); files live below the temporary folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/file_util.h"
#include "tests/setup/record_test_support.h"
#include "tests/common/test_process.h"
#include "tests/setup/setup_test_support.h"
#include "base/registry.h"
#include "base/shortcut.h"
#include "base/text.h"
#include "gc_settings.h"
#include "setup/install_worker.h"
#include "setup/package_file.h"
#include "setup/previous_install.h"
#include "setup/process_helpers.h"
#include "setup/product.h"
#include "setup/startup_settings.h"
#include "setup/tree_deleter.h"
#include "setup/uninstall_worker.h"
#include "tools/gcpack/zip_archive.h"

namespace {

using namespace setuptest;
using namespace testcommon;

constexpr wchar_t kTitle[] = L"Sorvu手游模拟器";

class RecordingContext : public gc::WorkContext {
 public:
  RecordingContext() {
    quiet = true;
    usage_sender = [this](const gc::UsageReport& r) { reports.push_back(r); };
  }
  void SetTip(const std::wstring& text) override { tips.push_back(text); }
  void PostProgress(int percent) override { progress.push_back(percent); }
  void PostFailed(int code) override { failed.push_back(code); }
  void FinishWork() override { ++finished; }
  void HandleWorkDone() override { ++done; }

  std::vector<std::wstring> tips;
  std::vector<int> progress;
  std::vector<int> failed;
  std::vector<gc::UsageReport> reports;
  int finished = 0;
  int done = 0;
};

// Asks for a stop from inside the worker: when the `occurrence`-th status text starting
// with `trigger` is set (an empty trigger matches only the empty text).
class StoppingContext : public RecordingContext {
 public:
  StoppingContext(std::wstring trigger, int occurrence) : trigger_(std::move(trigger)), occurrence_(occurrence) {}
  void SetTip(const std::wstring& text) override {
    RecordingContext::SetTip(text);
    bool match = trigger_.empty() ? text.empty() : text.compare(0, trigger_.size(), trigger_) == 0;
    if (match && ++seen == occurrence_) {
      if (on_stop) on_stop();
      RequestStop();
    }
  }
  int seen = 0;
  std::function<void()> on_stop;

 private:
  std::wstring trigger_;
  int occurrence_;
};



std::wstring FixtureDir() {
  const char* binary = std::getenv("GC_BINARY_DIR");
  return binary ? FromUnix(binary) + L"\\tests\\setup\\fixture" : L"";
}



std::wstring Decode(const JValue& v) { return gc::DecodeRecordPath(v); }


bool WaitForFile(const std::wstring& path, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (Exists(path)) return true;
    ::Sleep(100);
  }
  return Exists(path);
}


class WorkerTest : public ::testing::Test {
 public:
  void SetUp() override {
    fixture_ = FixtureDir();
    installer_ = fixture_ + L"\\installer.exe";
    ASSERT_TRUE(Exists(installer_)) << "the packer fixture did not run";
    scratch_ = GetTempFolder() + L"gc_worker_test";
    folder_ = scratch_ + L"\\Games\\zembraGC";
    Clean();
    ASSERT_TRUE(CreateFolderTree(folder_));
  }
  void TearDown() override { Clean(); }

  void Clean() {
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", KEY_READ | KEY_WRITE) == 0)
      key.DeleteSubKey(L"PintoraGC");
    if (key.Open(HKEY_CURRENT_USER, L"SOFTWARE\\Corvale", KEY_READ | KEY_WRITE) == 0) key.DeleteSubKey(L"PintoraGC");
    KillProcessesByName(L"zembraGC.exe");
    DeleteFolderTree(scratch_);
    for (const wchar_t* marker : {L"gc_instoptions.marker", L"gc_uninstrun.marker"})
      ::DeleteFileW((GetTempFolder() + marker).c_str());
    DeleteDesktopShortcuts(kTitle);
    DeleteFolderTree(gc::StartMenuFolder());
    ::DeleteFileW(L"C:\\gc_worker_evil5.txt");
  }

  // A context set up as the options window leaves it for an install of `package`.
  void PrepareInstall(RecordingContext* ctx, const std::wstring& package) {
    gc::PackageBlock block;
    if (ReadPackageBlock(package, &block)) ParseJson(block.config.c_str(), ctx->configuration);
    ctx->mode = 1;
    ctx->op = gc::kOpInstall;
    ctx->c = ctx->configuration.HasMember("channel") ? ctx->configuration.Get("channel").ToInt() : 30001;
    ctx->install_folder = folder_;
    ctx->package_path = package;
  }

  // An installer with the given block bytes after the helper's program image.
  std::wstring Crafted(const std::string& block_bytes) {
    std::string image = ReadBytes(fixture_ + L"\\payload\\zembraGC.exe");
    gc::PatchBlockOffset(image, static_cast<uint32_t>(image.size()));
    std::wstring path = scratch_ + L"\\crafted.exe";
    WriteWholeFile(path, image + block_bytes);
    return path;
  }
  std::wstring CraftedWithArchive(const std::string& archive) {
    const std::string config = "{\"mode\":1}";
    return Crafted(Le32(static_cast<uint32_t>(config.size())) + config + Le32(static_cast<uint32_t>(archive.size())) + archive);
  }

  std::wstring fixture_, installer_, scratch_, folder_;
};

TEST_F(WorkerTest, InstallsThenUninstallsCompletely) {
  WriteWholeFile(folder_ + L"\\keep.txt", "was here before");
  RecordingContext ctx;
  PrepareInstall(&ctx, installer_);
  ASSERT_EQ(RunInstall(&ctx), 0);

  // Files byte-identical to the payload; the empty folder exists.
  for (const wchar_t* name : {L"readme.txt", L"sub\\notes.txt", L"zembraGC.exe"}) {
    std::string expected = ReadBytes(fixture_ + L"\\payload\\" + name);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(ReadBytes(folder_ + L"\\" + name), expected) << name;
  }
  EXPECT_TRUE(::GetFileAttributesW((folder_ + L"\\sub\\empty").c_str()) & FILE_ATTRIBUTE_DIRECTORY);

  // Registration with exact value types.
  const std::wstring uninstaller = folder_ + L"\\unins000.exe";
  setuptest::ExpectRegistration(kTitle, uninstaller);
  EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, kUninstallKey, L"Version").first, 0u) << "never written";

  // Shortcuts resolve into the install folder.
  const std::wstring launcher = folder_ + L"\\zembraGC.exe";
  EXPECT_EQ(LinkTarget(GetDesktopFolder(true) + L"\\" + kTitle + L".lnk"), launcher);
  EXPECT_EQ(LinkTarget(gc::StartMenuFolder() + L"\\" + kTitle + L".lnk"), launcher);

  // The uninstaller: the installer's program image followed by the record.
  std::string installer = ReadBytes(installer_);
  gc::PackageBlock own, record_block;
  ASSERT_TRUE(ReadPackageBlock(installer_, &own));
  ASSERT_TRUE(ReadPackageBlock(uninstaller, &record_block));
  EXPECT_EQ(record_block.block_offset, own.block_offset);
  JValue record;
  ASSERT_TRUE(ParseJson(record_block.config.c_str(), record));
  EXPECT_EQ(ReadBytes(uninstaller), installer.substr(0, own.block_offset) +
                                        Le32(static_cast<uint32_t>(record_block.config.size())) + WriteJson(record));
  EXPECT_EQ(record.Get("mode").Kind(), JValue::kInteger);
  EXPECT_EQ(record.Get("mode").ToInt(), 0);
  EXPECT_EQ(record.Get("channel").ToInt(), 30010);
  EXPECT_EQ(Decode(record.Get("setup").Get("root")), folder_);
  EXPECT_EQ(WriteJson(record.Get("setup").Get("shortcut")), WriteJson(ctx.configuration.Get("shortcut")));
  EXPECT_EQ(WriteJson(record.Get("uninstrun")), WriteJson(ctx.configuration.Get("uninstrun")));
  std::vector<std::wstring> files, folders;
  for (int i = 0; i < record.Get("files").Size(); ++i) files.push_back(Decode(record.Get("files").Get(i)));
  for (int i = 0; i < record.Get("folders").Size(); ++i) folders.push_back(Decode(record.Get("folders").Get(i)));
  EXPECT_EQ(files, (std::vector<std::wstring>{folder_ + L"\\readme.txt", folder_ + L"\\sub/notes.txt",
                                              folder_ + L"\\zembraGC.exe"}));
  EXPECT_EQ(folders, (std::vector<std::wstring>{folder_, folder_ + L"\\sub", folder_ + L"\\sub/empty",
                                                folder_ + L"\\sub", folder_}));

  // What the window learns.
  EXPECT_EQ(ctx.start_path, launcher);
  EXPECT_EQ(WriteJson(ctx.install_commands), "[\"zembraGC.exe\"]\n");
  EXPECT_EQ(ctx.progress, (std::vector<int>{55, 60, 70, 75, 85, 100}));
  ASSERT_EQ(ctx.reports.size(), 1u);
  EXPECT_EQ(std::vector<int>({ctx.reports[0].op, ctx.reports[0].v, ctx.reports[0].c, ctx.reports[0].l, ctx.reports[0].e}),
            std::vector<int>({1, 0, 30010, 2, 0}));
  EXPECT_EQ(ctx.done, 1);
  EXPECT_EQ(ctx.tips.front(), L"正在检测安装环境...");
  EXPECT_TRUE(WaitForFile(GetTempFolder() + L"gc_instoptions.marker", 5000)) << "instoptions started";

  // Uninstall with the written uninstaller's record.
  RecordingContext un;
  un.mode = 0;
  un.op = gc::kOpUninstall;
  ASSERT_TRUE(RunUninstall(&un, uninstaller));
  EXPECT_TRUE(Exists(GetTempFolder() + L"gc_uninstrun.marker")) << "uninstrun ran and was waited for";
  for (const std::wstring& file : files) EXPECT_FALSE(Exists(file)) << file.c_str();
  EXPECT_FALSE(Exists(uninstaller));
  EXPECT_FALSE(Exists(folder_ + L"\\sub"));
  EXPECT_EQ(ReadBytes(folder_ + L"\\keep.txt"), "was here before");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserKey));
  EXPECT_FALSE(Exists(GetDesktopFolder(true) + L"\\" + kTitle + L".lnk"));
  EXPECT_FALSE(Exists(gc::StartMenuFolder()));
  EXPECT_EQ(un.c, 30010) << "channel read back from the user key";
  EXPECT_EQ(un.progress, std::vector<int>{}) << "the uninstall's bar stays at 0";
  EXPECT_TRUE(un.reports.empty()) << "only the uninstall proper (own file) reports";
}

TEST_F(WorkerTest, InstallOverPreviousKeepsRegisteredChannel) {
  RecordingContext first;
  PrepareInstall(&first, installer_);
  ASSERT_EQ(RunInstall(&first), 0);
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kUserKey), 0);
  key.WriteDword(L"Channel", 777);
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kUninstallKey), 0);
  key.WriteDword(L"Version", 9);
  key.Close();
  WriteWholeFile(folder_ + L"\\readme.txt", "edited by the user");

  RecordingContext second;
  PrepareInstall(&second, installer_);
  ASSERT_EQ(RunInstall(&second), 0);
  EXPECT_EQ(second.op, 3);
  EXPECT_EQ(second.c, 777);
  ASSERT_EQ(second.reports.size(), 1u);
  EXPECT_EQ(second.reports[0].op, 3);
  EXPECT_EQ(second.reports[0].v, 0);
  EXPECT_EQ(second.reports[0].c, 777);
  EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, kUninstallKey, L"Channel").second, L"777");
  EXPECT_EQ(RegValue(HKEY_CURRENT_USER, kUserKey, L"Channel").second, L"777");
  gc::PackageBlock block;
  JValue record;
  ASSERT_TRUE(ReadPackageBlock(folder_ + L"\\unins000.exe", &block));
  ASSERT_TRUE(ParseJson(block.config.c_str(), record));
  EXPECT_EQ(record.Get("channel").ToInt(), 777);
  EXPECT_EQ(ReadBytes(folder_ + L"\\readme.txt"), ReadBytes(fixture_ + L"\\payload\\readme.txt"));
  EXPECT_FALSE(Exists(GetTempFolder() + L"gc_uninstrun.marker")) << "an install's removal runs no uninstrun";
}

TEST_F(WorkerTest, LockedTargetHolderIsStopped) {
  RecordingContext first;
  PrepareInstall(&first, installer_);
  ASSERT_EQ(RunInstall(&first), 0);
  Clean();  // no registered previous installation this time
  CreateFolderTree(folder_);
  ASSERT_TRUE(CopyPath(folder_ + L"\\zembraGC.exe", fixture_ + L"\\payload\\zembraGC.exe"));
  ScopedProcess holder = StartProcess(L"\"" + folder_ + L"\\zembraGC.exe\" lock");
  ASSERT_TRUE(holder);
  ::Sleep(1000);
  std::wstring found;
  ASSERT_TRUE(FindProcessUsingFile(L"zembraGC.exe", found));
  EXPECT_EQ(found, L"zembraGC.exe") << "a bare name is returned as given";
  HANDLE probe = ::CreateFileW((folder_ + L"\\zembraGC.exe").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(probe, INVALID_HANDLE_VALUE) << "the helper really locks its file";
  if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);

  RecordingContext ctx;
  PrepareInstall(&ctx, installer_);
  EXPECT_EQ(RunInstall(&ctx), 0);
  EXPECT_EQ(::WaitForSingleObject(holder.get(), 5000), WAIT_OBJECT_0) << "the holder was ended";
  EXPECT_EQ(ReadBytes(folder_ + L"\\zembraGC.exe"), ReadBytes(fixture_ + L"\\payload\\zembraGC.exe"));
}

// A DLL in a sub-folder, held by a program of the install: only the module list finds
// the holder, and only when asked with the path in Windows form.
TEST_F(WorkerTest, LockedModuleInSubFolderHolderIsStopped) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring holder_source = self;
  holder_source = holder_source.substr(0, holder_source.find_last_of(L'\\') + 1) + TEXT(GC_MODULE_HOLDER_NAME);
  const std::wstring holder_exe = folder_ + L"\\bin\\holder.exe";
  const std::wstring dll = folder_ + L"\\bin\\tool.dll";
  ASSERT_TRUE(CreateFolderTree(folder_ + L"\\bin"));
  ASSERT_TRUE(CopyPath(holder_exe, holder_source));
  ASSERT_TRUE(CopyPath(dll, fixture_ + L"\\payload\\zembraGC.exe"));  // any PE image loads
  ScopedProcess holder = StartProcess(L"\"" + holder_exe + L"\" \"" + dll + L"\"");
  ASSERT_TRUE(holder);
  ::Sleep(1000);
  ASSERT_EQ(::WaitForSingleObject(holder.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the holder loaded the file";
  std::wstring found;
  ASSERT_TRUE(FindProcessUsingFile(dll, found)) << "the module list shows it";
  EXPECT_EQ(found, L"holder.exe");

  gc::ZipWriter zip;
  zip.AddDirectory("bin/");
  zip.AddFile("bin/tool.dll", "the new library");
  std::string archive;
  ASSERT_TRUE(zip.Finish(&archive));
  RecordingContext ctx;
  PrepareInstall(&ctx, CraftedWithArchive(archive));
  EXPECT_EQ(RunInstall(&ctx), 0);
  EXPECT_EQ(::WaitForSingleObject(holder.get(), 5000), WAIT_OBJECT_0) << "the holder was ended";
  holder.reset();
  EXPECT_TRUE(ReadBytes(dll) == "the new library") << "replaced";
}

// Programs are ended by where they run from, never by name: one named like a payload
// file, or like an emulator process, started from another folder keeps running through
// the install and the uninstall; the same program inside the install folder is ended.
TEST_F(WorkerTest, OnlyProgramsInsideTheInstallFolderAreEnded) {
  const std::wstring launcher = fixture_ + L"\\payload\\zembraGC.exe";
  const std::wstring elsewhere = scratch_ + L"\\elsewhere";
  ASSERT_TRUE(CreateFolderTree(elsewhere));
  ASSERT_TRUE(CopyPath(elsewhere + L"\\zembraGC.exe", launcher));
  ASSERT_TRUE(CopyPath(elsewhere + L"\\adb.exe", launcher));
  RecordingContext first;
  PrepareInstall(&first, installer_);
  ASSERT_EQ(RunInstall(&first), 0);
  ASSERT_TRUE(CopyPath(folder_ + L"\\adb.exe", launcher));  // an emulator tool of the install itself

  struct Run {
    std::wstring program;
    bool survives;
    ScopedProcess process;
  } runs[] = {
      {elsewhere + L"\\zembraGC.exe", true, {}},
      {elsewhere + L"\\adb.exe", true, {}},
      {folder_ + L"\\adb.exe", false, {}},
  };
  for (Run& run : runs) {
    run.process = StartProcess(L"\"" + run.program + L"\" sleep");
    ASSERT_TRUE(run.process) << run.program;
  }
  ::Sleep(500);
  RecordingContext again;  // an install over the first: its removal runs too
  PrepareInstall(&again, installer_);
  EXPECT_EQ(RunInstall(&again), 0);
  RecordingContext un;
  EXPECT_TRUE(RunUninstall(&un, folder_ + L"\\unins000.exe"));
  for (Run& run : runs) {
    EXPECT_EQ(::WaitForSingleObject(run.process.get(), run.survives ? 0 : 5000),
              run.survives ? static_cast<DWORD>(WAIT_TIMEOUT) : WAIT_OBJECT_0)
        << run.program << (run.survives ? " kept running" : " was ended");
    run.process.reset();
  }
  EXPECT_FALSE(Exists(folder_ + L"\\zembraGC.exe"));
}

// The uninstall looks up holders of its .exe and .dll files in one process table per
// pass: the table names the holder of each library (and a program by its own name), and
// holders of two libraries (one program name) must both be gone before the files are deleted.
TEST_F(WorkerTest, UninstallEndsHoldersOfInstalledLibraries) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring holder_source = self;
  holder_source = holder_source.substr(0, holder_source.find_last_of(L'\\') + 1) + TEXT(GC_MODULE_HOLDER_NAME);
  const std::wstring holder_exe = folder_ + L"\\bin\\holder.exe";  // a program of the install
  const std::string library = ReadBytes(fixture_ + L"\\payload\\zembraGC.exe");  // any PE image loads
  gc::ZipWriter zip;
  zip.AddFile("bin/holder.exe", ReadBytes(holder_source));
  zip.AddFile("bin/a.dll", library);
  zip.AddFile("bin/deeper/b.dll", library);
  zip.AddFile("bin/notes.txt", "text");
  std::string archive;
  ASSERT_TRUE(zip.Finish(&archive));
  RecordingContext ctx;
  PrepareInstall(&ctx, CraftedWithArchive(archive));
  ASSERT_EQ(RunInstall(&ctx), 0);
  const std::wstring a = folder_ + L"\\bin\\a.dll", b = folder_ + L"\\bin\\deeper\\b.dll";
  ScopedProcess holders[] = {StartProcess(L"\"" + holder_exe + L"\" \"" + a + L"\""),
                             StartProcess(L"\"" + holder_exe + L"\" \"" + b + L"\"")};
  ASSERT_TRUE(holders[0]);
  ASSERT_TRUE(holders[1]);
  ::Sleep(1000);

  gc::ProcessTable table;
  const std::wstring holder_name = gc::FileNamePart(holder_exe);
  const struct {
    std::wstring path;
    std::wstring holder;  // empty: nobody holds it
  } lookups[] = {
      {a, holder_name},
      {b, holder_name},
      {L"BIN_MISSING.dll", L""},
      {folder_ + L"\\BIN\\A.DLL", holder_name},  // case ignored
      {holder_exe, holder_exe},                   // a running program by its own name: the path itself
      {holder_name, holder_name},
      {folder_ + L"\\bin\\notes.txt", L""},
  };
  for (const auto& lookup : lookups) {
    std::wstring found;
    EXPECT_EQ(table.FindUsing(lookup.path, found), !lookup.holder.empty()) << lookup.path;
    EXPECT_EQ(found, lookup.holder) << lookup.path;
  }

  RecordingContext un;
  ASSERT_TRUE(RunUninstall(&un, folder_ + L"\\unins000.exe"));
  for (ScopedProcess& holder : holders) {
    EXPECT_EQ(::WaitForSingleObject(holder.get(), 5000), WAIT_OBJECT_0) << "the holder was ended";
    holder.reset();
  }
  EXPECT_FALSE(Exists(folder_)) << "every file and folder of the install went";
}

TEST_F(WorkerTest, KillByNameIgnoresFolder) {
  ScopedProcess sleeper = StartProcess(L"\"" + fixture_ + L"\\payload\\zembraGC.exe\" sleep");
  ASSERT_TRUE(sleeper);
  ::Sleep(500);
  KillProcessesByName(L"C:\\elsewhere\\ZEMBRAGC.EXE");
  EXPECT_EQ(::WaitForSingleObject(sleeper.get(), 5000), WAIT_OBJECT_0);
}

// A ZIP with good entries (`before`; names ending with "/" are directory entries) and
// then `name`, damaged by `damage`: 1 breaks its CRC, 2 its compressed data, 3 makes it
// claim twice its size, 4 gives it an unsupported method, 5 breaks its local header
// signature, 6 marks it encrypted.
std::string ArchiveWith(const std::string& name, int damage = 0,
                        const std::vector<std::string>& before = {"first.txt"}) {
  gc::ZipWriter zip;
  for (const std::string& entry : before) {
    if (entry.back() == '/')
      zip.AddDirectory(entry);
    else
      zip.AddFile(entry, "unpacked before the failure");
  }
  zip.AddFile(name, std::string(2000, 'q'));
  std::string archive;
  zip.Finish(&archive);
  std::vector<gc::ZipEntryInfo> entries;
  std::string why;
  gc::ListZipEntries(archive, &entries, &why);
  size_t second = 0, central = archive.size() - 22, central_second = 0;
  for (const gc::ZipEntryInfo& e : entries) central -= 46 + e.name.size();
  central_second = central;
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    second += 30 + entries[i].name.size() + entries[i].compressed;
    central_second += 46 + entries[i].name.size();
  }
  auto both = [&](size_t local_field, size_t central_field, uint8_t bits) {
    archive[second + local_field] ^= bits;
    archive[central_second + central_field] ^= bits;
  };
  if (damage == 1) {
    both(14, 16, 0x55);  // local and central CRC agree with each other, not with the data
  } else if (damage == 2) {
    size_t data = second + 30 + name.size();
    for (size_t i = 0; i < 8; ++i) archive[data + i] = '\xFF';
  } else if (damage == 3) {
    // Both headers claim twice the size the deflated data holds: the stream ends early,
    // and the CRC is only checked once the claimed size came out.
    both(23, 25, 0x10);
  } else if (damage == 4) {
    both(8, 10, 0x0E);  // deflate (8) becomes 6, imploding
  } else if (damage == 5) {
    archive[second] ^= 0x01;
  } else if (damage == 6) {
    both(6, 8, 0x01);  // the data itself is plain deflate: only the flag says otherwise
  }
  return archive;
}

TEST_F(WorkerTest, CraftedPackagesGiveTheirCodes) {
  const std::string image = ReadBytes(fixture_ + L"\\payload\\zembraGC.exe");
  struct Case {
    const char* name;
    std::function<std::wstring(WorkerTest*)> make;
    int code;
    const char* escaped;  // a path the archive aimed at, relative to the scratch folder
  } cases[] = {
      {"no block", [](WorkerTest* t) { std::wstring p = t->scratch_ + L"\\plain.exe"; CopyPath(p, t->fixture_ + L"\\payload\\zembraGC.exe"); return p; }, 1, nullptr},
      {"block offset past the end", [&](WorkerTest* t) {
         std::string f = image; gc::PatchBlockOffset(f, 0x7FFFFFF0);
         std::wstring p = t->scratch_ + L"\\far.exe"; WriteWholeFile(p, f); return p; }, 1, nullptr},
      {"configuration too long", [](WorkerTest* t) { return t->Crafted(Le32(4000) + "{}" + Le32(0)); }, 3, nullptr},
      {"archive one byte too long", [](WorkerTest* t) { return t->Crafted(Le32(2) + "{}" + Le32(4) + "abc"); }, 5, nullptr},
      {"archive not a ZIP", [](WorkerTest* t) { return t->CraftedWithArchive(std::string(100, 'z')); }, 7, nullptr},
      {"blank entry name", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("   ")); }, 8, nullptr},
      {"parent walk", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("../evil1.txt")); }, 8, "Games\\evil1.txt"},
      {"nested parent walk", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("sub/../../evil2.txt")); }, 8, "Games\\evil2.txt"},
      {"backslash walk", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("..\\..\\evil3.txt")); }, 8, "evil3.txt"},
      {"absolute with drive", [](WorkerTest* t) {
         TextPool pool; std::string target = ToNarrow((t->scratch_ + L"\\evil4.txt").c_str(), pool, kCodePageAnsi);
         return t->CraftedWithArchive(ArchiveWith(target)); }, 8, "evil4.txt"},
      {"rooted", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("/gc_worker_evil5.txt")); }, 8, nullptr},
      {"damaged CRC", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("second.txt", 1)); }, 8, nullptr},
      {"damaged data", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("second.txt", 2)); }, 8, nullptr},
      {"data shorter than its size", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("second.txt", 3)); }, 8, nullptr},
      {"unsupported method", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("second.txt", 4)); }, 8, nullptr},
      {"damaged local header", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("second.txt", 5)); }, 8, nullptr},
      {"encrypted", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("second.txt", 6)); }, 8, nullptr},
      {"nested folders before a damaged entry", [](WorkerTest* t) {
         return t->CraftedWithArchive(ArchiveWith("second.txt", 1, {"n/", "n/m/", "n/m/f.txt", "p/q/first.txt"})); }, 8, nullptr},
      {"device name", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("sub/NUL.txt")); }, 8, nullptr},
      {"reserved character", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("what?.txt")); }, 8, nullptr},
      {"trailing dot", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("second.txt.")); }, 8, nullptr},
      {"alternate data stream", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("first.txt:hidden")); }, 8, nullptr},
      {"name of 1,100 characters after a file", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith(std::string(1100, 'n'))); }, 8, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    CreateFolderTree(folder_);
    RecordingContext ctx;
    std::wstring package = c.make(this);
    const auto before = Snapshot(folder_);
    PrepareInstall(&ctx, package);
    InstallThread(nullptr, ctx);
    EXPECT_EQ(ctx.failed, std::vector<int>{c.code});
    ASSERT_EQ(ctx.reports.size(), 1u);
    EXPECT_EQ(ctx.reports[0].e, c.code);
    EXPECT_EQ(ctx.done, 0);
    EXPECT_FALSE(Exists(folder_ + L"\\first.txt")) << "rolled back";
    EXPECT_FALSE(Exists(folder_ + L"\\second.txt")) << "no damaged file stays";
    EXPECT_FALSE(Exists(folder_ + L"\\unins000.exe"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_TRUE(Exists(folder_)) << "the folder was there before";
    EXPECT_EQ(Snapshot(folder_), before) << "nothing the install made stays";
    if (c.escaped) {
      TextPool pool;
      EXPECT_FALSE(Exists(scratch_ + L"\\" + ToWide(c.escaped, pool))) << "nothing written outside";
    }
    EXPECT_FALSE(Exists(L"C:\\gc_worker_evil5.txt"));
  }
}

// Archives from streaming writers and `zip -D` name only files: their folders are made
// on the way, recorded, and the uninstall takes them away again.
TEST_F(WorkerTest, FilesWithoutDirectoryEntriesInstallAndUninstall) {
  ASSERT_TRUE(CreateFolderTree(folder_ + L"\\x"));
  WriteWholeFile(folder_ + L"\\x\\mine.txt", "the user's");
  const auto before = Snapshot(folder_);
  const std::map<std::string, std::string> payload = {
      {"a/b/c.txt", "deep"}, {"a/d.txt", "middle"}, {"x/y/z.bin", std::string(70000, 'z')},
      {"top.txt", "top"},    {"w\\v.txt", "backslash"}};
  gc::ZipWriter zip;
  for (const auto& file : payload) zip.AddFile(file.first, file.second);
  std::string archive;
  ASSERT_TRUE(zip.Finish(&archive));

  RecordingContext ctx;
  PrepareInstall(&ctx, CraftedWithArchive(archive));
  ASSERT_EQ(RunInstall(&ctx), 0);
  for (const auto& file : payload) {
    std::wstring path = folder_ + L"\\" + std::wstring(file.first.begin(), file.first.end());
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
    EXPECT_EQ(ReadBytes(path), file.second) << file.first;
  }

  RecordingContext un;
  ASSERT_TRUE(RunUninstall(&un, folder_ + L"\\unins000.exe"));
  EXPECT_EQ(Snapshot(folder_), before) << "the made folders went, the user's folder and file stayed";
}

// An archive without entries (only its end record) installs nothing but the uninstaller,
// in an install folder that nobody made yet, and its uninstall takes that folder away.
TEST_F(WorkerTest, ArchiveWithoutEntriesInstallsOnlyTheUninstaller) {
  ASSERT_TRUE(::RemoveDirectoryW(folder_.c_str()));
  gc::ZipWriter empty;
  std::string archive;
  ASSERT_TRUE(empty.Finish(&archive));
  RecordingContext ctx;
  PrepareInstall(&ctx, CraftedWithArchive(archive));
  ASSERT_EQ(RunInstall(&ctx), 0);
  const auto installed = Snapshot(folder_);
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed.begin()->first, L"\\unins000.exe");
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  RecordingContext un;
  ASSERT_TRUE(RunUninstall(&un, folder_ + L"\\unins000.exe"));
  EXPECT_FALSE(Exists(folder_));
}

// Bit 11 set: the name is UTF-8; unset: the ANSI code page, as older packages expect.
TEST_F(WorkerTest, NamesFollowTheUtf8Flag) {
  const std::string utf8 = "\xE6\x95\xB0\xE6\x8D\xAE/\xE6\x95\xB0\xE6\x8D\xAE.txt";  // 数据/数据.txt
  const std::string ansi = "caf\xC3\xA9.txt";
  gc::ZipWriter flagged;
  flagged.AddFile(utf8, "utf-8 name");
  std::string archive;
  ASSERT_TRUE(flagged.Finish(&archive));
  RecordingContext ctx;
  PrepareInstall(&ctx, CraftedWithArchive(archive));
  ASSERT_EQ(RunInstall(&ctx), 0);
  EXPECT_EQ(ReadBytes(folder_ + L"\\数据\\数据.txt"), "utf-8 name");

  Clean();
  CreateFolderTree(folder_);
  gc::ZipWriter plain;
  plain.SetUtf8Names(false);
  plain.AddFile(ansi, "ansi name");
  ASSERT_TRUE(plain.Finish(&archive));
  RecordingContext second;
  PrepareInstall(&second, CraftedWithArchive(archive));
  ASSERT_EQ(RunInstall(&second), 0);
  TextPool pool;
  const std::wstring as_ansi = ToWide(ansi.c_str(), pool, kCodePageAnsi);
  EXPECT_EQ(ReadBytes(folder_ + L"\\" + as_ansi), "ansi name");
  if (::GetACP() != CP_UTF8) EXPECT_FALSE(Exists(folder_ + L"\\café.txt")) << "not read as UTF-8";
}

// The product is never registered with an uninstaller that is not there.
TEST_F(WorkerTest, UnwritableUninstallerFailsTheInstall) {
  ASSERT_TRUE(CreateFolderTree(folder_ + L"\\unins000.exe"));  // a folder where the file goes
  const auto before = Snapshot(scratch_);
  RecordingContext ctx;
  PrepareInstall(&ctx, installer_);
  InstallThread(nullptr, ctx);
  EXPECT_EQ(ctx.failed, std::vector<int>{8});
  EXPECT_EQ(ctx.done, 0);
  EXPECT_EQ(Snapshot(scratch_), before) << "unpacked files rolled back";
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_FALSE(Exists(GetDesktopFolder(true) + L"\\" + kTitle + L".lnk"));
  EXPECT_FALSE(Exists(gc::StartMenuFolder()));
}

// One flipped bit anywhere in the package block: the install either puts exactly the
// payload in place and succeeds, or fails and leaves nothing. GC_BITFLIP_RUNS and
// GC_BITFLIP_SEED widen or move the run.
TEST_F(WorkerTest, BitFlipsInstallExactlyOrLeaveNothing) {
  const char* runs_text = std::getenv("GC_BITFLIP_RUNS");
  const char* seed_text = std::getenv("GC_BITFLIP_SEED");
  const int runs = runs_text ? std::atoi(runs_text) : 30;
  const unsigned seed = seed_text ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10)) : 20261216u;
  const std::string installer = ReadBytes(installer_);
  gc::PackageBlock own;
  ASSERT_TRUE(ReadPackageBlock(installer_, &own));
  auto expected = Snapshot(fixture_ + L"\\payload");
  ASSERT_FALSE(expected.empty());
  const std::wstring desktop_link = GetDesktopFolder(true) + L"\\" + kTitle + L".lnk";

  // Deflated data is most of the block and a flip there is a plain CRC failure, so two runs
  // in three aim at the small parts that decide names and sizes: the configuration with
  // the lengths around it, and the central directory with the end record.
  const size_t block_size = installer.size() - own.block_offset;
  const size_t head = 8 + own.config.size();
  const size_t archive_start = own.block_offset + head;
  const size_t directory = archive_start + gc::LoadLe32(installer.data() + installer.size() - 22 + 16);
  ASSERT_LT(directory, installer.size());
  const size_t tail = installer.size() - directory;

  std::mt19937 random(seed);
  int installed = 0, refused = 0;
  for (int run = 0; run < runs; ++run) {
    const size_t span = run % 3 == 0 ? block_size : run % 3 == 1 ? head : tail;
    const size_t start = run % 3 == 0 ? 0 : run % 3 == 1 ? 0 : block_size - tail;
    const uint64_t bit = uint64_t(start) * 8 + random() % (uint64_t(span) * 8);
    SCOPED_TRACE("seed " + std::to_string(seed) + " run " + std::to_string(run) + ": block byte " +
                 std::to_string(bit / 8) + " bit " + std::to_string(bit % 8));
    Clean();
    ASSERT_TRUE(CreateFolderTree(folder_));
    std::string flipped = installer;
    flipped[own.block_offset + bit / 8] ^= static_cast<char>(1 << (bit % 8));
    const std::wstring package = scratch_ + L"\\flipped.exe";
    ASSERT_TRUE(WriteWholeFile(package, flipped));
    const auto before = Snapshot(scratch_);

    RecordingContext ctx;
    PrepareInstall(&ctx, package);
    // The program stops with code 3 before the install when the configuration does not parse.
    gc::PackageBlock block;
    JValue parsed;
    const bool startable = ReadPackageBlock(package, &block) && ParseJson(block.config.c_str(), parsed);
    const int code = startable ? RunInstall(&ctx) : 3;
    if (code == 0) {
      ++installed;
      auto after = Snapshot(folder_);
      EXPECT_EQ(after.erase(L"\\unins000.exe"), 1u);
      EXPECT_TRUE(after == expected) << "exactly the payload";
      RecordingContext un;
      EXPECT_TRUE(RunUninstall(&un, folder_ + L"\\unins000.exe"));
    } else {
      ++refused;
      EXPECT_TRUE(Snapshot(scratch_) == before) << "code " << code << " left something behind";
      EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
      EXPECT_FALSE(Exists(desktop_link));
    }
    if (HasFailure()) break;
  }
  std::printf("bit flips: %d runs, seed %u: %d installed exactly, %d refused leaving nothing\n", runs, seed,
              installed, refused);
}

// The archive is unpacked where it lies in the installer: a temporary folder that cannot
// be written to (once code 6, the temporary archive) does not stop the install.
TEST_F(WorkerTest, InstallsWithoutAWritableTemporaryFolder) {
  wchar_t saved_tmp[MAX_PATH] = {}, saved_temp[MAX_PATH] = {};
  ::GetEnvironmentVariableW(L"TMP", saved_tmp, MAX_PATH);
  ::GetEnvironmentVariableW(L"TEMP", saved_temp, MAX_PATH);
  ::SetEnvironmentVariableW(L"TMP", L"C:\\gc_no_such_folder\\");
  ::SetEnvironmentVariableW(L"TEMP", L"C:\\gc_no_such_folder\\");
  RecordingContext ctx;
  PrepareInstall(&ctx, installer_);
  int code = RunInstall(&ctx);
  ::SetEnvironmentVariableW(L"TMP", saved_tmp);
  ::SetEnvironmentVariableW(L"TEMP", saved_temp);
  ASSERT_EQ(code, 0);
  for (const wchar_t* name : {L"readme.txt", L"sub\\notes.txt", L"zembraGC.exe"})
    EXPECT_EQ(ReadBytes(folder_ + L"\\" + name), ReadBytes(fixture_ + L"\\payload\\" + name)) << name;
  // The uninstaller is the installer's program image with a record of its own.
  gc::PackageBlock installer, uninstaller;
  ASSERT_TRUE(ReadPackageBlock(installer_, &installer));
  ASSERT_TRUE(ReadPackageBlock(folder_ + L"\\unins000.exe", &uninstaller));
  EXPECT_EQ(uninstaller.block_offset, installer.block_offset);
  EXPECT_FALSE(Exists(L"C:\\gc_no_such_folder"));
}

TEST_F(WorkerTest, RecordWithoutRootChangesNothing) {
  RecordingContext first;
  PrepareInstall(&first, installer_);
  ASSERT_EQ(RunInstall(&first), 0);
  std::string image = ReadBytes(fixture_ + L"\\payload\\zembraGC.exe");
  ASSERT_TRUE(gc::AppendPackageBlock(image, "{\"mode\":0,\"setup\":{\"shortcut\":null},\"files\":[]}\n", nullptr));
  std::wstring broken = scratch_ + L"\\broken_unins000.exe";
  WriteWholeFile(broken, image);
  RecordingContext un;
  EXPECT_FALSE(RunUninstall(&un, broken));
  EXPECT_FALSE(RunUninstall(&un, scratch_ + L"\\missing.exe"));
  EXPECT_TRUE(un.tips.empty());
  EXPECT_TRUE(Exists(folder_ + L"\\zembraGC.exe"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kUserKey));
}

// Records rewritten to reach outside their install folder: each is refused before anything
// is touched, the files outside and the install itself stay as they were.
TEST_F(WorkerTest, RecordsReachingOutsideTheRootChangeNothing) {
  RecordingContext first;
  PrepareInstall(&first, installer_);
  ASSERT_EQ(RunInstall(&first), 0);
  const std::wstring outside = scratch_ + L"\\outside";
  ASSERT_TRUE(CreateFolderTree(outside));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\victim.txt", "keep me"));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\victim.lnk", "keep me too"));
  const std::wstring link = folder_ + L"\\link";
  ASSERT_TRUE(setuptest::MakeFolderLink(link, outside)) << "no folder link could be made";
  ASSERT_TRUE(Exists(link + L"\\victim.txt")) << "the link leads outside";
  // From the desktop up to the drive, then down to the victim shortcut (its ".lnk" is added).
  std::wstring climb;
  const std::wstring desktop = GetDesktopFolder(false);
  for (size_t i = 3; i < desktop.size(); ++i)
    if (desktop[i] == L'\\') climb += L"..\\";
  climb += L"..\\" + outside.substr(3) + L"\\victim";

  auto append = [](JValue& list, const JValue& value) { list.Item(list.Size()) = value; };
  auto add_file = [append](const std::wstring& path) {
    return [append, path](JValue& r) { append(r.Member("files"), JValue(setuptest::RecordPath(path))); };
  };
  const struct {
    const char* name;
    std::function<void(JValue&)> change;
  } cases[] = {
      {"absolute path", add_file(outside + L"\\victim.txt")},
      {"climbing out", add_file(folder_ + L"\\..\\..\\outside\\victim.txt")},
      {"through a link in the install folder", add_file(link + L"\\victim.txt")},
      {"folder through the link", [&](JValue& r) { append(r.Member("folders"), JValue(setuptest::RecordPath(link + L"\\inner"))); }},
      {"shortcut name climbing out",
       [&](JValue& r) {
         TextPool pool;
         JValue entry;
         entry.Member("file") = "zembraGC.exe";
         entry.Member("name") = ToNarrow(climb.c_str(), pool);
         append(r.Member("setup").Member("shortcut").Member("desktop"), entry);
       }},
      {"root at the drive", [&](JValue& r) { r.Member("setup").Member("root") = setuptest::RecordPath(L"C:\\"); }},
      {"root is the link", [&](JValue& r) { r.Member("setup").Member("root") = setuptest::RecordPath(link); }},
      {"uninstall command outside",
       [&](JValue& r) { append(r.Member("uninstrun"), JValue("..\\..\\outside\\victim.txt")); }},
  };
  const auto before = Snapshot(outside);
  const auto installed = Snapshot(folder_ + L"\\sub");
  for (const auto& c : cases) {
    const std::wstring rewritten = scratch_ + L"\\rewritten_unins000.exe";
    ASSERT_TRUE(setuptest::RewriteRecord(folder_ + L"\\unins000.exe", rewritten, c.change)) << c.name;
    gc::PackageBlock block;
    JValue record;
    ASSERT_TRUE(ReadPackageBlock(rewritten, &block));
    ASSERT_TRUE(ParseJson(block.config.c_str(), record));
    EXPECT_NE(gc::CheckUninstallRecord(record, nullptr), gc::RecordFault::kNone) << c.name;
    RecordingContext un;
    un.mode = 0;
    EXPECT_FALSE(RunUninstall(&un, rewritten)) << c.name;
    EXPECT_TRUE(un.tips.empty()) << c.name << ": nothing was started";
    EXPECT_TRUE(Snapshot(outside) == before) << c.name;
    EXPECT_TRUE(Exists(folder_ + L"\\zembraGC.exe")) << c.name;
    EXPECT_TRUE(Snapshot(folder_ + L"\\sub") == installed) << c.name;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) << c.name;
  }

  // A folder swapped for a link after the record was checked: the deletion removes the
  // link and never what it leads to.
  ASSERT_TRUE(setuptest::RemoveFolderLink(link));
  gc::PackageBlock block;
  JValue record;
  ASSERT_TRUE(ReadPackageBlock(folder_ + L"\\unins000.exe", &block));
  ASSERT_TRUE(ParseJson(block.config.c_str(), record));
  gc::UninstallPlan plan;
  ASSERT_EQ(gc::CheckUninstallRecord(record, &plan), gc::RecordFault::kNone);
  ASSERT_TRUE(DeleteFolderTree(folder_ + L"\\sub"));
  ASSERT_TRUE(CreateFolderTree(outside + L"\\sub"));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\sub\\notes.txt", "not the installed notes"));
  ASSERT_TRUE(setuptest::MakeFolderLink(folder_ + L"\\sub", outside + L"\\sub"));
  EXPECT_EQ(gc::CheckUninstallRecord(record, nullptr), gc::RecordFault::kFileOutside) << "checked on the disk too";
  DeleteInstalledFiles(plan);  // as if the link appeared between the check and the deletion
  EXPECT_EQ(ReadBytes(outside + L"\\sub\\notes.txt"), "not the installed notes");
  EXPECT_FALSE(Exists(folder_ + L"\\zembraGC.exe")) << "the rest of the install went";
  setuptest::RemoveFolderLink(folder_ + L"\\sub");  // Wine cannot remove a host link itself
}


// The deletion goes through folder handles opened once from the root down: a file that
// is a link goes (where the system allows) as a link and never takes its target along, and
// a folder renamed and replaced by a link after it was opened leads nowhere.
TEST_F(WorkerTest, DeletionThroughHandlesNeverLeavesTheRoot) {
  const std::wstring outside = scratch_ + L"\\outside";
  const std::wstring root = scratch_ + L"\\root";
  ASSERT_TRUE(CreateFolderTree(outside + L"\\sub"));
  ASSERT_TRUE(CreateFolderTree(root + L"\\sub"));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\victim.txt", "keep me"));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\sub\\second.txt", "keep me too"));
  ASSERT_TRUE(WriteWholeFile(root + L"\\plain.txt", "installed"));
  ASSERT_TRUE(WriteWholeFile(root + L"\\sub\\first.txt", "installed"));
  ASSERT_TRUE(WriteWholeFile(root + L"\\sub\\second.txt", "installed"));
  // A recorded file that is a link to a file outside (made on the host under Wine).
  const std::wstring file_link = root + L"\\linked.txt";
  if (!setuptest::RunHostProgram(L"/bin/ln", L"-s", {outside + L"\\victim.txt", file_link}))
    ASSERT_TRUE(::CreateSymbolicLinkW(file_link.c_str(), (outside + L"\\victim.txt").c_str(), 0));
  for (int i = 0; i < 50 && !Exists(file_link); ++i) ::Sleep(100);
  ASSERT_EQ(ReadBytes(file_link), "keep me") << "the link leads outside";

  {
    gc::TreeDeleter tree(root);
    EXPECT_EQ(tree.DeleteRecordedFile(root + L"\\plain.txt"), 0u);
    EXPECT_EQ(tree.DeleteRecordedFile(root + L"\\linked.txt") == 0, !Exists(file_link))
        << "a link is removed as a link or left as it is";
    EXPECT_EQ(tree.DeleteRecordedFile(root + L"\\sub\\first.txt"), 0u);  // the folder is open now
    // Held without FILE_SHARE_DELETE: no program of this system renames it meanwhile.
    EXPECT_FALSE(::MoveFileW((root + L"\\sub").c_str(), (scratch_ + L"\\moved").c_str()));
    // The host can: the folder moves away and a link to the outside takes its name.
    ASSERT_TRUE(setuptest::RunHostProgram(L"/bin/mv", L"", {root + L"\\sub", scratch_ + L"\\moved"}));
    for (int i = 0; i < 50 && Exists(root + L"\\sub"); ++i) ::Sleep(100);
    ASSERT_TRUE(setuptest::MakeFolderLink(root + L"\\sub", outside + L"\\sub"));
    EXPECT_NE(tree.DeleteRecordedFile(root + L"\\sub\\second.txt"), 0u);
    EXPECT_NE(tree.RemoveFolder(root + L"\\sub"), 0u);
    EXPECT_NE(tree.RemoveFolder(root), 0u) << "not empty";
  }
  EXPECT_EQ(ReadBytes(outside + L"\\victim.txt"), "keep me");
  EXPECT_EQ(ReadBytes(outside + L"\\sub\\second.txt"), "keep me too");
  EXPECT_TRUE(Exists(outside + L"\\sub"));
  EXPECT_FALSE(Exists(root + L"\\plain.txt"));
  EXPECT_FALSE(Exists(scratch_ + L"\\moved\\first.txt"));
  setuptest::RemoveFolderLink(root + L"\\sub");
  setuptest::RunHostProgram(L"/bin/rm", L"-f", {file_link});
}

// Many files go on several threads at once: each result stays at its path's index, and
// the link rules hold for every one of them as for a single deletion.
TEST_F(WorkerTest, DeletionOnSeveralThreadsKeepsEveryRuleAndResult) {
  const std::wstring outside = scratch_ + L"\\outside_many";
  const std::wstring root = scratch_ + L"\\root_many";
  ASSERT_TRUE(CreateFolderTree(outside + L"\\inner"));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\victim.txt", "keep me"));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\inner\\kept.txt", "keep me too"));
  std::vector<std::wstring> paths;
  for (const wchar_t* folder : {L"", L"\\a", L"\\a\\b", L"\\c"}) {
    ASSERT_TRUE(CreateFolderTree(root + folder));
    for (int i = 0; i < 100; ++i) {
      paths.push_back(root + folder + L"\\file" + std::to_wstring(i) + L".dat");
      ASSERT_TRUE(WriteWholeFile(paths.back(), "installed"));
    }
  }
  const size_t missing = paths.size();
  paths.push_back(root + L"\\a\\never_written.dat");
  const size_t file_link = paths.size();
  paths.push_back(root + L"\\c\\linked.txt");
  if (!setuptest::RunHostProgram(L"/bin/ln", L"-s", {outside + L"\\victim.txt", paths[file_link]}))
    ASSERT_TRUE(::CreateSymbolicLinkW(paths[file_link].c_str(), (outside + L"\\victim.txt").c_str(), 0));
  ASSERT_TRUE(setuptest::MakeFolderLink(root + L"\\linked", outside + L"\\inner"));
  const size_t through_link = paths.size();
  paths.push_back(root + L"\\linked\\kept.txt");
  const size_t not_inside = paths.size();
  paths.push_back(outside + L"\\victim.txt");
  for (int i = 0; i < 50 && !Exists(paths[file_link]); ++i) ::Sleep(100);
  ASSERT_EQ(ReadBytes(paths[file_link]), "keep me");

  std::vector<unsigned long> results;
  {
    gc::TreeDeleter tree(root);
    results = tree.DeleteRecordedFiles(paths, 4);
  }
  ASSERT_EQ(results.size(), paths.size());
  for (size_t i = 0; i < missing; ++i) {
    EXPECT_EQ(results[i], 0u) << i;
    EXPECT_FALSE(Exists(paths[i])) << i;
  }
  EXPECT_EQ(results[missing], static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(results[file_link] == 0, !Exists(paths[file_link])) << "a link is removed as a link or left";
  EXPECT_NE(results[through_link], 0u);
  EXPECT_NE(results[not_inside], 0u);
  EXPECT_EQ(ReadBytes(outside + L"\\victim.txt"), "keep me");
  EXPECT_EQ(ReadBytes(outside + L"\\inner\\kept.txt"), "keep me too");
  setuptest::RemoveFolderLink(root + L"\\linked");
  setuptest::RunHostProgram(L"/bin/rm", L"-f", {paths[file_link]});
}

// it for its paths: a record one of them accepts (here with a NUL and padding after the
// text, which ends it for both) must not be refused by the other.
TEST_F(WorkerTest, RecordAcceptedAtStartUpIsAcceptedByTheUninstall) {
  RecordingContext first;
  PrepareInstall(&first, installer_);
  ASSERT_EQ(RunInstall(&first), 0);
  const std::wstring uninstaller = folder_ + L"\\unins000.exe";
  gc::PackageBlock block;
  ASSERT_TRUE(ReadPackageBlock(uninstaller, &block));
  std::string image = ReadBytes(uninstaller).substr(0, block.block_offset);
  ASSERT_TRUE(gc::PatchBlockOffset(image, 0));
  ASSERT_TRUE(gc::AppendPackageBlock(image, block.config + std::string(1, '\0') + "padding", nullptr));
  const std::wstring padded = scratch_ + L"\\padded_unins000.exe";
  ASSERT_TRUE(WriteWholeFile(padded, image));

  gc::PackageBlock read;
  ASSERT_TRUE(ReadPackageBlock(padded, &read));
  StartupSettings settings;
  ASSERT_TRUE(gc::ReadStartupConfig(true, read.config, &settings));
  EXPECT_EQ(settings.mode, 0);
  RecordingContext un;
  EXPECT_TRUE(RunUninstall(&un, padded));
  EXPECT_FALSE(Exists(folder_ + L"\\zembraGC.exe")) << "the uninstall ran on that record";
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

constexpr wchar_t kEntryTip[] = L"正在安装，请稍后...(";

TEST_F(WorkerTest, StoppedInstallLeavesEverythingAsBefore) {
  struct Case {
    const char* name;
    const wchar_t* trigger;
    int occurrence;
    bool folder_existed;  // with files of the user's in it, one in a folder the payload also has
  } cases[] = {
      {"after the first entry", kEntryTip, 1, true},
      {"after the third entry", kEntryTip, 3, false},
      {"after the unpack", L"", 1, true},
      {"after the shortcuts", L"正在创建开始菜单快捷方式...", 1, false},
  };
  const std::wstring desktop_link = GetDesktopFolder(true) + L"\\" + kTitle + L".lnk";
  const std::wstring menu_parent = gc::StartMenuFolder().substr(0, gc::StartMenuFolder().find_last_of(L'\\'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    CreateFolderTree(scratch_);
    if (c.folder_existed) {
      ASSERT_TRUE(CreateFolderTree(folder_ + L"\\sub"));
      WriteWholeFile(folder_ + L"\\keep.txt", "was here before");
      WriteWholeFile(folder_ + L"\\sub\\mine.txt", "mine");
    }
    const auto before = Snapshot(scratch_);
    const bool menu_parent_existed = Exists(menu_parent);

    StoppingContext ctx(c.trigger, c.occurrence);
    PrepareInstall(&ctx, installer_);
    bool link_at_stop = false;
    ctx.on_stop = [&] { link_at_stop = Exists(desktop_link); };
    EXPECT_EQ(InstallThread(nullptr, ctx), kInstallStopped);

    EXPECT_EQ(ctx.seen, c.occurrence) << "stopped where asked";
    if (c.trigger == kEntryTip) {
      int entries = 0;
      for (const std::wstring& tip : ctx.tips) entries += tip.compare(0, std::wcslen(kEntryTip), kEntryTip) == 0;
      EXPECT_EQ(entries, c.occurrence) << "no entry after the stop";
    }
    EXPECT_EQ(Snapshot(scratch_), before);
    EXPECT_TRUE(ctx.reports.empty());
    EXPECT_TRUE(ctx.failed.empty());
    EXPECT_EQ(ctx.done, 0);
    EXPECT_FALSE(Exists(desktop_link));
    EXPECT_FALSE(Exists(gc::StartMenuFolder()));
    EXPECT_EQ(Exists(menu_parent), menu_parent_existed);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserKey));
    if (std::wstring(c.trigger) == L"正在创建开始菜单快捷方式...") {
      EXPECT_TRUE(link_at_stop) << "the shortcuts were made before the stop";
    }
  }
}

// An upgrade over a working installation, whatever goes wrong: the previous version is
// back in place, registered, with its shortcut and the user's own files; never a mix of
// the two versions, never nothing.
TEST_F(WorkerTest, FailedUpgradesKeepTheWorkingVersion) {
  const std::wstring user_file = folder_ + L"\\saves\\slot1.dat";
  const std::wstring desktop_link = GetDesktopFolder(true) + L"\\" + kTitle + L".lnk";
  // Killed while the new files unpack: part of them in the staging folder, the previous
  // version untouched.
  auto killed_unpacking = [this] {
    const std::wstring staging = folder_ + L"\\" + gc::kStagingFolder;
    ASSERT_TRUE(CreateFolderTree(staging + L"\\sub"));
    WriteWholeFile(staging + L"\\readme.txt", "half of version 2");
  };
  // Killed after the swap, before the commit: the previous files aside, new ones in place.
  auto killed_swapping = [this] {
    gc::PreviousInstall upgrade;
    ASSERT_TRUE(upgrade.Load(folder_ + L"\\unins000.exe"));
    const std::wstring staging = folder_ + L"\\" + gc::kStagingFolder;
    ASSERT_TRUE(CreateFolderTree(staging));
    WriteWholeFile(staging + L"\\readme.txt", "version 2");
    WriteWholeFile(staging + L"\\only_in_v2.txt", "version 2");
    ASSERT_TRUE(upgrade.Swap(staging, {{staging + L"\\readme.txt", folder_ + L"\\readme.txt"},
                                       {staging + L"\\only_in_v2.txt", folder_ + L"\\only_in_v2.txt"}}));
    EXPECT_FALSE(Exists(folder_ + L"\\zembraGC.exe")) << "moved aside";
    EXPECT_EQ(ReadBytes(folder_ + L"\\readme.txt"), "version 2");
  };
  struct Case {
    const char* name;
    std::function<std::wstring(WorkerTest*)> make;
    int code;
    const wchar_t* stop_at;  // stop when this many entries were started (window closed)
    int killed_before;       // a killed upgrade precedes this run: 1 while unpacking, 2 after its swap
  } cases[] = {
      {"no block", [](WorkerTest* t) { std::wstring p = t->scratch_ + L"\\plain.exe"; CopyPath(p, t->fixture_ + L"\\payload\\zembraGC.exe"); return p; }, 1, nullptr, 0},
      {"configuration too long", [](WorkerTest* t) { return t->Crafted(Le32(4000) + "{}" + Le32(0)); }, 3, nullptr, 0},
      {"archive not a ZIP", [](WorkerTest* t) { return t->CraftedWithArchive(std::string(100, 'z')); }, 7, nullptr, 0},
      {"hostile name", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("../evil1.txt")); }, 8, nullptr, 0},
      {"long name between two entries", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith(std::string(1000, 'n'), 0, {"before.txt"})); }, 8, nullptr, 0},
      {"corrupt entry found while unpacking", [](WorkerTest* t) { return t->CraftedWithArchive(ArchiveWith("zembraGC.exe", 1, {"readme.txt", "new.txt"})); }, 8, nullptr, 0},
      {"window closed mid-unpack", [](WorkerTest* t) { return t->installer_; }, kInstallStopped, L"2", 0},
      {"killed mid-unpack, then a damaged package", [](WorkerTest* t) { return t->CraftedWithArchive(std::string(100, 'z')); }, 7, nullptr, 1},
      {"killed after the swap, then a damaged package", [](WorkerTest* t) { return t->CraftedWithArchive(std::string(100, 'z')); }, 7, nullptr, 2},
      {"killed after the swap, then version 2 completely", [](WorkerTest* t) { return t->installer_; }, 0, nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    CreateFolderTree(folder_);
    RecordingContext first;
    PrepareInstall(&first, installer_);
    ASSERT_EQ(RunInstall(&first), 0);
    ASSERT_TRUE(CreateFolderTree(folder_ + L"\\saves"));
    WriteWholeFile(user_file, "the user's game");
    ASSERT_TRUE(Exists(desktop_link));
    if (c.killed_before == 1) killed_unpacking();
    if (c.killed_before == 2) killed_swapping();

    const std::wstring package = c.make(this);
    std::unique_ptr<RecordingContext> ctx;
    if (c.stop_at)
      ctx = std::make_unique<StoppingContext>(kEntryTip, std::stoi(c.stop_at));
    else
      ctx = std::make_unique<RecordingContext>();
    PrepareInstall(ctx.get(), package);
    EXPECT_EQ(InstallThread(nullptr, *ctx), c.code);

    // The working version: every file of the payload as it was, the uninstaller with its
    // record, the registration, the shortcut, the user's file; nothing of the attempt.
    for (const wchar_t* name : {L"readme.txt", L"sub\\notes.txt", L"zembraGC.exe"})
      EXPECT_EQ(ReadBytes(folder_ + L"\\" + name), ReadBytes(fixture_ + L"\\payload\\" + name)) << name;
    gc::PackageBlock block;
    JValue record;
    ASSERT_TRUE(ReadPackageBlock(folder_ + L"\\unins000.exe", &block));
    ASSERT_TRUE(ParseJson(block.config.c_str(), record));
    EXPECT_EQ(gc::DecodeRecordPath(record.Get("setup").Get("root")), folder_);
    EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString").second, folder_ + L"\\unins000.exe");
    EXPECT_EQ(LinkTarget(desktop_link), folder_ + L"\\zembraGC.exe");
    EXPECT_EQ(ReadBytes(user_file), "the user's game");
    for (const wchar_t* stray : {L"\\new.txt", L"\\before.txt", L"\\only_in_v2.txt", L"\\~gcsetup.old", L"\\~gcsetup.new"})
      EXPECT_FALSE(Exists(folder_ + stray)) << std::string(stray, stray + std::wcslen(stray));
    EXPECT_FALSE(Exists(scratch_ + L"\\Games\\evil1.txt"));
  }
}

// The previous version's uninstaller, started after an upgrade was killed between its
// swap and its end, first puts that version back and then removes it completely.
TEST_F(WorkerTest, UninstallAfterAKilledUpgradeRemovesEverything) {
  RecordingContext first;
  PrepareInstall(&first, installer_);
  ASSERT_EQ(RunInstall(&first), 0);
  {
    gc::PreviousInstall upgrade;
    ASSERT_TRUE(upgrade.Load(folder_ + L"\\unins000.exe"));
    const std::wstring staging = folder_ + L"\\" + gc::kStagingFolder;
    ASSERT_TRUE(CreateFolderTree(staging));
    WriteWholeFile(staging + L"\\only_in_v2.txt", "version 2");
    ASSERT_TRUE(upgrade.Swap(staging, {{staging + L"\\only_in_v2.txt", folder_ + L"\\only_in_v2.txt"}}));
  }  // killed: no restore, no commit
  ASSERT_TRUE(Exists(folder_ + L"\\" + gc::kMovedAsideFolder));
  RecordingContext ctx;
  ctx.mode = 0;
  ASSERT_TRUE(RunUninstall(&ctx, folder_ + L"\\unins000.exe"));
  EXPECT_FALSE(Exists(folder_)) << "every file of both versions and the moved-aside folder went";
}

// The journal lies in a folder users may write to: a planted one moves, deletes and
// places nothing outside the folder it lies in, and never through a climbing path.
TEST_F(WorkerTest, PlantedUpgradeJournalActsOnlyInsideItsFolder) {
  RecordingContext first;
  PrepareInstall(&first, installer_);
  ASSERT_EQ(RunInstall(&first), 0);
  const std::wstring outside = scratch_ + L"\\outside";
  const std::wstring outside_staging = outside + L"\\" + gc::kStagingFolder;
  ASSERT_TRUE(CreateFolderTree(outside_staging));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\victim.txt", "keep me"));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\placed.txt", "keep me too"));
  ASSERT_TRUE(WriteWholeFile(outside_staging + L"\\kept.txt", "kept"));
  const std::wstring aside = folder_ + L"\\" + gc::kMovedAsideFolder;
  ASSERT_TRUE(CreateFolderTree(aside));
  ASSERT_TRUE(WriteWholeFile(aside + L"\\0", "planted"));
  const auto before = Snapshot(outside);
  const auto installed = ReadBytes(folder_ + L"\\zembraGC.exe");

  JValue journal;
  journal.Member("state") = "placing";
  journal.Member("staging") = setuptest::RecordPath(outside_staging);
  JValue& moved = journal.Member("moved");
  // the planted file over one outside
  moved.Item(0).Item(0) = setuptest::RecordPath(outside + L"\\victim.txt");
  moved.Item(0).Item(1) = setuptest::RecordPath(aside + L"\\0");
  // the same, climbing out of the install folder
  moved.Item(1).Item(0) = setuptest::RecordPath(folder_ + L"\\..\\..\\outside\\victim.txt");
  moved.Item(1).Item(1) = setuptest::RecordPath(aside + L"\\0");
  // a file outside taken into the install folder
  moved.Item(2).Item(0) = setuptest::RecordPath(folder_ + L"\\taken.txt");
  moved.Item(2).Item(1) = setuptest::RecordPath(outside + L"\\victim.txt");
  // an installed file renamed out of its folder
  moved.Item(3).Item(0) = setuptest::RecordPath(outside + L"\\zembraGC.exe");
  moved.Item(3).Item(1) = setuptest::RecordPath(folder_ + L"\\zembraGC.exe");
  journal.Member("placed").Item(0) = setuptest::RecordPath(outside + L"\\placed.txt");
  ASSERT_TRUE(WriteWholeFile(aside + L"\\journal.json", WriteJson(journal)));

  EXPECT_TRUE(gc::RecoverInterruptedUpgrade(folder_));
  EXPECT_EQ(Snapshot(outside), before) << "nothing outside the install folder changed";
  EXPECT_FALSE(Exists(folder_ + L"\\taken.txt"));
  EXPECT_EQ(ReadBytes(folder_ + L"\\zembraGC.exe"), installed);
}

TEST_F(WorkerTest, StopBeforeTheStartDoesNothing) {
  RecordingContext first;
  PrepareInstall(&first, installer_);
  ASSERT_EQ(RunInstall(&first), 0);
  const auto before = Snapshot(scratch_);

  RecordingContext ctx;
  PrepareInstall(&ctx, installer_);
  ctx.RequestStop();
  EXPECT_EQ(InstallThread(nullptr, ctx), kInstallStopped);
  EXPECT_TRUE(ctx.tips.empty());
  EXPECT_TRUE(ctx.progress.empty());
  EXPECT_TRUE(ctx.reports.empty());
  EXPECT_TRUE(ctx.failed.empty());
  EXPECT_EQ(ctx.done, 0);
  EXPECT_EQ(ctx.op, 1) << "the previous installation was not touched";
  EXPECT_EQ(Snapshot(scratch_), before);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_TRUE(Exists(GetDesktopFolder(true) + L"\\" + kTitle + L".lnk"));
}

}  // namespace
