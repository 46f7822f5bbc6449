// The real setup program under faults a deployment meets: archives written by other ZIP
// tools, an install killed halfway and run again, a payload DLL held by a running
// program, a full disk, and damaged installers (one flipped bit each). A quiet install
// must either leave exactly the archive's files with exit code 0, or exit with its
// error code and leave nothing: no install folder, no registration, no shortcuts.
//
// The installers come from tests/setup/faults/make_fixtures.py (a CTest fixture), which
// also writes what each install must leave, read back from the archive itself.
// GC_FAULT_BITFLIP_RUNS, GC_FAULT_BITFLIP_FIRST, GC_FAULT_SEED and GC_FAULT_LOG steer
// the bit-flip runs; GC_FAULT_SMALL_DRIVE names the size-limited drive of the disk-full
// test (set by tests/setup/faults/disk_full.sh).
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/shell_folders.h"
#include "base/shell_ops.h"
#include "base/shortcut.h"
#include "setup/package_file.h"
#include "setup/process_helpers.h"
#include "setup/product.h"
#include "tests/common/test_process.h"
#include "tests/setup/setup_test_support.h"

namespace {

using namespace setuptest;
using namespace testcommon;
using Tree = std::map<std::wstring, std::string>;
using Clock = std::chrono::steady_clock;

constexpr wchar_t kRoot[] = L"C:\\gc_faults";
constexpr wchar_t kFolderBelowBase[] = L"\\ZBgame\\zembraGC";

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::wstring Widen(const std::string& bytes, UINT code_page) {
  if (bytes.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(n, L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], n);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(n, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
  return bytes;
}

std::wstring Backslashed(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::wstring FixtureDir() {
  return FromUnix((Env("GC_BINARY_DIR") + "/tests/setup/faults").c_str());
}

// One installer of the fixture and what a quiet install of it must give.
struct Fixture {
  std::string name, note;
  std::wstring installer;
  long code = 0;
  Tree expected;  // relative path ("\\a\\b") -> bytes, or "<folder>"
};

std::map<std::string, Fixture> LoadFixtures() {
  std::map<std::string, Fixture> fixtures;
  const std::wstring dir = FixtureDir();
  std::istringstream manifest(ReadBytes(dir + L"\\manifest.txt"));
  Fixture* current = nullptr;
  auto unhex = [](const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  };
  for (std::string line; std::getline(manifest, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    if (f.size() >= 4 && f[0] == "case") {
      current = &fixtures[f[1]];
      current->name = f[1];
      current->installer = dir + L"\\" + Backslashed(Widen(f[2], CP_UTF8));
      current->code = std::stol(f[3]);
    } else if (current && f.size() >= 2 && f[0] == "note") {
      current->note = f[1];
    } else if (current && f.size() >= 3 && (f[0] == "file" || f[0] == "dir")) {
      // Names without the UTF-8 flag are read in the ANSI code page, as the installer promises.
      const std::wstring name = L"\\" + Backslashed(Widen(unhex(f[2]), f[1] == "u" ? CP_UTF8 : CP_ACP));
      current->expected[name] =
          f[0] == "dir" ? std::string("<folder>") : ReadBytes(dir + L"\\" + Backslashed(Widen(f[3], CP_UTF8)));
    }
  }
  return fixtures;
}

std::set<std::wstring> Names(const std::wstring& root) {
  std::set<std::wstring> names;
  for (const auto& item : Snapshot(root)) names.insert(root + item.first);
  return names;
}

// Where an install leaves traces outside its folder: shortcut folders and the temporary
// folder (the archive is read inside the installer, so nothing is ever written there).
// Listed before and after each run.
struct Traces {
  std::set<std::wstring> shortcuts;
  std::set<std::wstring> temp_entries;
  bool start_menu = false;

  static std::vector<std::wstring> ShortcutFolders() {
    return {gc::GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, false),
            gc::GetSpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY, false),
            gc::GetSpecialFolder(CSIDL_APPDATA, false) + L"\\Microsoft\\Internet Explorer\\Quick Launch"};
  }
  static Traces Take() {
    Traces t;
    for (const std::wstring& folder : ShortcutFolders())
      for (const std::wstring& name : Names(folder)) t.shortcuts.insert(name);
    t.start_menu = Exists(gc::StartMenuFolder());
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((GetTempFolder() + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do t.temp_entries.insert(data.cFileName);
      while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
    return t;
  }
  // What `after` has that this does not.
  std::vector<std::wstring> NewShortcuts(const Traces& after) const {
    std::vector<std::wstring> added;
    for (const std::wstring& name : after.shortcuts)
      if (!shortcuts.count(name)) added.push_back(name);
    if (after.start_menu && !start_menu) added.push_back(gc::StartMenuFolder());
    return added;
  }
  std::vector<std::wstring> NewTempEntries(const Traces& after) const {
    std::vector<std::wstring> added;
    for (const std::wstring& name : after.temp_entries)
      if (!temp_entries.count(name)) added.push_back(name);
    return added;
  }
};

// Puts the machine back to `before`: the product's keys, new shortcuts, whatever is new in
// the temporary folder, relocated uninstallers, the install base folder.
void Restore(const Traces& before, const std::wstring& base) {
  KillProcessesByName(L"unins000.exe");
  KillProcessesByName(L"zembraGC.exe");
  DeleteKey(HKEY_LOCAL_MACHINE, kUninstallParent, L"PintoraGC");
  DeleteKey(HKEY_CURRENT_USER, L"SOFTWARE\\Corvale", L"PintoraGC");
  const Traces now = Traces::Take();
  for (const std::wstring& path : before.NewShortcuts(now)) {
    if (!::DeleteFileW(path.c_str())) DeleteFolderTree(path);
  }
  for (const std::wstring& name : before.NewTempEntries(now)) {
    const std::wstring path = GetTempFolder() + L"\\" + name;
    if (!::DeleteFileW(path.c_str())) DeleteFolderTree(path);
  }
  DeleteFolderTree(GetTempFolder() + L"\\PintoraGC");
  DeleteFolderTree(base);
}

struct RunResult {
  long exit_code = -1;
  bool window = false;  // a visible window appeared (the run was then ended)
  bool timed_out = false;
  std::wstring window_text;
  double seconds = 0;
};

BOOL CALLBACK CollectText(HWND hwnd, LPARAM param) {
  wchar_t text[256] = {};
  ::GetWindowTextW(hwnd, text, 256);
  if (*text) *reinterpret_cast<std::wstring*>(param) += std::wstring(L" [") + text + L"]";
  return TRUE;
}

// Starts `line` and waits for it. `stop_when` (polled every few milliseconds) ends the
// process early when it returns true. A quiet install shows no window: one that does is
// noted with its texts and ended, so that a message box cannot hang the test.
template <typename Stop>
RunResult RunInstaller(const std::wstring& line, Stop stop_when, int timeout_ms = 90000) {
  RunResult run;
  const Clock::time_point start = Clock::now();
  std::wstring copy = line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, &copy[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return run;
  ::CloseHandle(info.hThread);
  int polls = 0;
  for (;;) {
    if (::WaitForSingleObject(info.hProcess, 5) == WAIT_OBJECT_0) break;
    if (stop_when()) {
      ::TerminateProcess(info.hProcess, 0xDEAD);
      ::WaitForSingleObject(info.hProcess, 10000);
      break;
    }
    if (++polls % 20 == 0) {
      if (HWND window = testcommon::FindVisibleWindow(info.dwProcessId)) {
        ::Sleep(300);  // let it finish drawing its texts
        run.window = true;
        CollectText(window, reinterpret_cast<LPARAM>(&run.window_text));
        ::EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&run.window_text));
        ::TerminateProcess(info.hProcess, 0xDEAD);
        ::WaitForSingleObject(info.hProcess, 10000);
        break;
      }
    }
    if (Clock::now() - start > std::chrono::milliseconds(timeout_ms)) {
      run.timed_out = true;
      ::TerminateProcess(info.hProcess, 0xDEAD);
      ::WaitForSingleObject(info.hProcess, 10000);
      break;
    }
  }
  DWORD code = 0;
  if (::GetExitCodeProcess(info.hProcess, &code)) run.exit_code = static_cast<long>(code);
  ::CloseHandle(info.hProcess);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;
}

RunResult RunQuiet(const std::wstring& installer, const std::wstring& base) {
  return RunInstaller(L"\"" + installer + L"\" /q /D \"" + base + L"\"", [] { return false; });
}

// The install folder's tree without the files the install adds to the archive's.
Tree InstalledPayload(const std::wstring& folder) {
  Tree tree = Snapshot(folder);
  tree.erase(L"\\unins000.exe");
  return tree;
}

// Differences between two trees, for the failure message.
std::string Diff(const Tree& expected, const Tree& actual) {
  std::string text;
  for (const auto& item : expected) {
    auto found = actual.find(item.first);
    if (found == actual.end())
      text += "  missing " + Utf8(item.first) + "\n";
    else if (found->second != item.second)
      text += "  differs " + Utf8(item.first) + " (" + std::to_string(found->second.size()) + " bytes, expected " +
              std::to_string(item.second.size()) + ")\n";
  }
  for (const auto& item : actual)
    if (!expected.count(item.first)) text += "  extra   " + Utf8(item.first) + "\n";
  return text;
}

// What a refused install left behind; empty when nothing.
std::string Leftovers(const Traces& before, const std::wstring& base) {
  std::string text;
  if (Exists(base)) {
    text += "the base folder exists";
    for (const auto& item : Snapshot(base)) text += " " + Utf8(item.first);
    text += "; ";
  }
  if (KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) text += "the uninstall key; ";
  if (KeyExists(HKEY_CURRENT_USER, kUserKey)) text += "the user key; ";
  for (const std::wstring& path : before.NewShortcuts(Traces::Take())) text += "shortcut " + Utf8(path) + "; ";
  return text;
}

class FaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fixtures_ = new std::map<std::string, Fixture>(LoadFixtures()); }
  static void TearDownTestSuite() {
    delete fixtures_;
    fixtures_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(fixtures_->empty()) << "no fault fixtures in " << Utf8(FixtureDir());
    base_ = std::wstring(kRoot) + L"\\base";
    folder_ = base_ + kFolderBelowBase;
    DeleteFolderTree(kRoot);
    before_ = Traces::Take();
    Restore(before_, base_);
    ASSERT_TRUE(CreateFolderTree(kRoot));
  }
  void TearDown() override {
    Restore(before_, base_);
    DeleteFolderTree(kRoot);
  }

  const Fixture& Get(const char* name) {
    auto found = fixtures_->find(name);
    if (found == fixtures_->end()) {
      ADD_FAILURE() << "fixture " << name << " missing";
      static Fixture none;
      return none;
    }
    return found->second;
  }

  // An install that must have left exactly `expected` and registered the product.
  void ExpectExactInstall(const RunResult& run, const Tree& expected) {
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(run.window) << Utf8(run.window_text);
    const Tree installed = InstalledPayload(folder_);
    EXPECT_TRUE(installed == expected) << Diff(expected, installed);
    EXPECT_TRUE(Exists(folder_ + L"\\unins000.exe"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  }

  static std::map<std::string, Fixture>* fixtures_;
  std::wstring base_, folder_;
  Traces before_;
};

std::map<std::string, Fixture>* FaultTest::fixtures_ = nullptr;

TEST_F(FaultTest, ArchivesFromOtherZipToolsInstallExactlyTheirFiles) {
  std::printf("[ code page ] ANSI %u\n", ::GetACP());
  // Set by code_page_936.sh: a run meant for GBK names that got another code page proves nothing.
  const std::string code_page = Env("GC_FAULT_CODE_PAGE");
  if (!code_page.empty()) {
    ASSERT_EQ(std::to_string(::GetACP()), code_page);
  }
  int cases = 0;
  for (const auto& entry : *fixtures_) {
    const Fixture& f = entry.second;
    if (f.installer.find(L"\\interop\\") == std::wstring::npos) continue;
    ++cases;
    SCOPED_TRACE(f.name + ": " + f.note);
    const RunResult run = RunQuiet(f.installer, base_);
    std::printf("[ %-22s ] exit %ld after %.1f s (expected %ld), %zu files and folders expected\n", f.name.c_str(),
                run.exit_code, run.seconds, f.code, f.expected.size());
    if (f.code == 0) {
      ExpectExactInstall(run, f.expected);
    } else {
      EXPECT_EQ(run.exit_code, f.code);
      EXPECT_FALSE(run.window) << Utf8(run.window_text);
      EXPECT_EQ(Leftovers(before_, base_), "");
    }
    EXPECT_EQ(before_.NewTempEntries(Traces::Take()), std::vector<std::wstring>{}) << "written to the temporary folder";
    Restore(before_, base_);
  }
  EXPECT_GE(cases, 20);
}

// One bit turns the configuration's "mode": 1 into "mode": 0, the uninstaller's mode. Taken
// at its word, the quiet install would relocate itself as an uninstaller and exit 0 with
// nothing installed, a success to a deployment tool. The random runs rarely hit this bit,
// so it is flipped on purpose.
TEST_F(FaultTest, ModeFlippedToUninstallerIsNotReportedAsInstalled) {
  const Fixture& f = Get("bitflip");
  std::string file = ReadBytes(f.installer);
  gc::PackageBlock block;
  ASSERT_TRUE(ReadPackageBlock(f.installer, &block));
  const size_t mode = block.config.find("\"mode\": 1");
  ASSERT_NE(mode, std::string::npos);
  const size_t digit = block.block_offset + 4 + mode + 8;
  ASSERT_EQ(file[digit], '1');
  file[digit] = '0';  // 0x31 ^ 0x01
  const std::wstring damaged = std::wstring(kRoot) + L"\\mode0_setup.exe";
  ASSERT_TRUE(WriteWholeFile(damaged, file));
  const RunResult run = RunQuiet(damaged, base_);
  std::printf("[ mode 0 ] exit %ld after %.1f s, install folder %s\n", run.exit_code, run.seconds,
              Exists(folder_) ? "made" : "absent");
  if (run.exit_code == 0)
    ExpectExactInstall(run, f.expected);
  else
    EXPECT_EQ(Leftovers(before_, base_), "");
}

// Killed while it writes files, then started again: the second install finishes and the
// folder holds exactly the payload (the partly written file of the first run included),
// and neither run wrote anything to the temporary folder.
TEST_F(FaultTest, InstallKilledMidUnpackThenRunAgain) {
  const Fixture& f = Get("kill");
  ASSERT_GT(f.expected.size(), 1000u);
  // Entries come in archive order: once the middle one exists, half the files are written.
  const std::wstring middle = folder_ + L"\\part06\\f0600.bin";
  const RunResult killed = RunInstaller(L"\"" + f.installer + L"\" /q /D \"" + base_ + L"\"",
                                  [&] { return Exists(middle); });
  size_t files_left = 0;
  for (const auto& item : Snapshot(folder_)) files_left += item.second != "<folder>";
  std::printf("[ killed ] exit %ld after %.1f s with %zu of %zu entries on disk\n", killed.exit_code, killed.seconds,
              files_left, f.expected.size());
  ASSERT_EQ(killed.exit_code, 0xDEADL) << "the install ended before it could be killed mid-unpack";
  ASSERT_GT(files_left, 100u);
  ASSERT_LT(files_left, 1150u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) << "registered before it finished";
  EXPECT_FALSE(Exists(folder_ + L"\\unins000.exe"));

  const RunResult again = RunQuiet(f.installer, base_);
  std::printf("[ run again ] exit %ld after %.1f s\n", again.exit_code, again.seconds);
  ExpectExactInstall(again, f.expected);
  // The unpack reads the installer itself; there is no temporary copy for a kill to strand.
  EXPECT_EQ(before_.NewTempEntries(Traces::Take()), std::vector<std::wstring>{}) << "written to the temporary folder";
}

// An upgrade killed while its files unpack: at the moment of the kill the previous
// version is still whole and registered (the new files unpack beside it), the user's own
// file is untouched, and the installer run again completes the new version exactly.
TEST_F(FaultTest, UpgradeKilledMidUnpackKeepsTheWorkingVersionThenCompletes) {
  const Fixture& v1 = Get("locked");
  const Fixture& v2 = Get("kill");
  ASSERT_EQ(RunQuiet(v1.installer, base_).exit_code, 0);
  ASSERT_TRUE(InstalledPayload(folder_) == v1.expected);
  ASSERT_TRUE(CreateFolderTree(folder_ + L"\\saves"));
  ASSERT_TRUE(WriteWholeFile(folder_ + L"\\saves\\slot1.dat", "the user's game"));
  Tree with_user_file = v1.expected;
  with_user_file[L"\\saves"] = "<folder>";
  with_user_file[L"\\saves\\slot1.dat"] = "the user's game";

  const std::wstring staged_middle = folder_ + L"\\~gcsetup.new\\part06\\f0600.bin";
  const RunResult killed = RunInstaller(L"\"" + v2.installer + L"\" /q /D \"" + base_ + L"\"",
                                        [&] { return Exists(staged_middle); });
  std::printf("[ upgrade killed ] exit %ld after %.1f s\n", killed.exit_code, killed.seconds);
  ASSERT_EQ(killed.exit_code, 0xDEADL) << "the upgrade ended before it could be killed mid-unpack";
  Tree after_kill = InstalledPayload(folder_);
  for (auto it = after_kill.begin(); it != after_kill.end();)
    it = it->first.compare(0, 13, L"\\~gcsetup.new") == 0 ? after_kill.erase(it) : std::next(it);
  EXPECT_TRUE(after_kill == with_user_file) << Diff(with_user_file, after_kill);
  EXPECT_TRUE(Exists(folder_ + L"\\unins000.exe"));
  EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString").second, folder_ + L"\\unins000.exe");

  const RunResult again = RunQuiet(v2.installer, base_);
  std::printf("[ run again ] exit %ld after %.1f s\n", again.exit_code, again.seconds);
  Tree expected = v2.expected;
  expected[L"\\saves"] = "<folder>";
  expected[L"\\saves\\slot1.dat"] = "the user's game";
  ExpectExactInstall(again, expected);  // nothing of version 1, nothing staged or moved aside
}

// Starts `program` (built next to this test) on `file` and gives it time to take hold.
// `folder` (when given) receives a copy of the program, which is started from there.
ScopedProcess StartHolder(const char* program, const std::wstring& file, const std::wstring& folder = L"") {
  std::wstring exe = FromUnix((Env("GC_BINARY_DIR") + "/tests/setup/" + program).c_str());
  if (!folder.empty()) {
    const std::wstring copy = folder + L"\\" + Widen(program, CP_UTF8);
    if (!CreateFolderTree(folder) || !CopyPath(copy, exe)) return ScopedProcess();
    exe = copy;
  }
  ScopedProcess holder = StartProcess(L"\"" + exe + L"\" \"" + file + L"\"");
  if (holder) ::Sleep(1500);
  return holder;
}

bool Writable(const std::wstring& path) {
  HANDLE probe = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(probe);
  return true;
}

// Writes `old_copy` at `dll` and starts `program` holding it. Null, with the failure
// recorded, when the file could not be written or the holder did not start or ended.
ScopedProcess HoldOldDll(const char* program, const std::wstring& dll, const std::string& old_copy,
                         const std::wstring& holder_folder = L"") {
  if (!CreateFolderTree(dll.substr(0, dll.find_last_of(L'\\'))) || !WriteWholeFile(dll, old_copy)) {
    ADD_FAILURE() << "the old copy could not be written";
    return ScopedProcess();
  }
  ScopedProcess holder = StartHolder(program, dll, holder_folder);
  if (!holder) {
    ADD_FAILURE() << "the holder did not start";
    return ScopedProcess();
  }
  if (::WaitForSingleObject(holder.get(), 0) != static_cast<DWORD>(WAIT_TIMEOUT)) {
    ADD_FAILURE() << "the holder ended instead of holding the DLL";
    return ScopedProcess();
  }
  EXPECT_FALSE(Writable(dll)) << "a held DLL that can be written proves nothing";
  return holder;
}

// The DLL the payload replaces is loaded by a running program of the install folder whose
// name is not the DLL's: the holder is found through its module list and ended, the file
// replaced, nothing left but the holder's own file (which the payload does not have).
TEST_F(FaultTest, PayloadDllHeldByRunningProgramIsReplaced) {
  const Fixture& f = Get("locked");
  const std::wstring dll = folder_ + L"\\plugins\\render.dll";
  ScopedProcess holder = HoldOldDll(GC_MODULE_HOLDER_NAME, dll, f.expected.at(L"\\plugins\\render.dll") + "older build",
                                    folder_ + L"\\tools");
  ASSERT_TRUE(holder);

  const RunResult run = RunQuiet(f.installer, base_);
  std::printf("[ held by a module ] exit %ld after %.1f s\n", run.exit_code, run.seconds);
  EXPECT_EQ(::WaitForSingleObject(holder.get(), 5000), WAIT_OBJECT_0) << "the holder was ended";
  holder.reset();
  Tree expected = f.expected;  // no "render.dll.old" either
  const std::wstring holder_name = L"\\tools\\" + Widen(GC_MODULE_HOLDER_NAME, CP_UTF8);
  expected[L"\\tools"] = "<folder>";
  expected[holder_name] = ReadBytes(folder_ + holder_name);
  ExpectExactInstall(run, expected);
}

// A holder no module list names (the DLL mapped as an image, its file handle closed): the
// target can be neither written nor deleted and nobody can be ended, so it is moved aside
// to "render.dll.old" and the new file written. The ".old" file cannot be deleted while it
// is mapped, so it stays next to an otherwise exact install.
TEST_F(FaultTest, PayloadDllMappedByUnknownHolderIsMovedAside) {
  const Fixture& f = Get("locked");
  const std::wstring dll = folder_ + L"\\plugins\\render.dll";
  const std::string old_copy = f.expected.at(L"\\plugins\\render.dll") + "older build";
  ScopedProcess holder = HoldOldDll(GC_IMAGE_MAPPER_NAME, dll, old_copy);
  ASSERT_TRUE(holder);

  const RunResult run = RunQuiet(f.installer, base_);
  std::printf("[ mapped by an unknown holder ] exit %ld after %.1f s\n", run.exit_code, run.seconds);
  EXPECT_EQ(::WaitForSingleObject(holder.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "nobody could find the holder";
  Tree expected = f.expected;
  expected[L"\\plugins\\render.dll.old"] = old_copy;
  ExpectExactInstall(run, expected);
  holder.reset();
}

// The install folder on a size-limited drive smaller than the payload: code 8, nothing
// left; the same with room for the payload but not for the uninstaller; with the room
// freed, the same installer succeeds. Run by disk_full.sh, which
// mounts the drive; skipped in the ordinary run.
TEST_F(FaultTest, DiskFullRollsBackThenInstallsWithRoom) {
  const std::string drive = Env("GC_FAULT_SMALL_DRIVE");
  if (drive.empty()) GTEST_SKIP() << "no size-limited drive (run by tests/setup/faults/disk_full.sh)";
  const Fixture& f = Get("kill");  // 1200 files of 48 KiB: far more than the drive holds
  const std::wstring root = Widen(drive, CP_UTF8) + L"\\";
  const std::wstring base = root + L"gc";
  const std::wstring folder = base + kFolderBelowBase;
  const std::wstring filler = root + L"filler.bin";
  ULARGE_INTEGER free_bytes{}, total{};
  ASSERT_TRUE(::GetDiskFreeSpaceExW(root.c_str(), &free_bytes, &total, nullptr));
  std::printf("[ small drive ] %s %llu of %llu bytes free\n", drive.c_str(), free_bytes.QuadPart, total.QuadPart);
  ASSERT_TRUE(Exists(filler)) << "the drive holds no filler file";

  const RunResult full = RunQuiet(f.installer, base);
  std::printf("[ disk full ] exit %ld after %.1f s\n", full.exit_code, full.seconds);
  EXPECT_EQ(full.exit_code, 8);
  EXPECT_FALSE(full.window) << Utf8(full.window_text);
  EXPECT_EQ(Leftovers(before_, base), "");
  std::set<std::wstring> on_drive = Names(Widen(drive, CP_UTF8));
  EXPECT_EQ(on_drive, std::set<std::wstring>{filler}) << "the drive holds only the filler";

  // Room for the payload but not for the uninstaller written after it: still code 8, and
  // the unpacked files go again.
  ASSERT_TRUE(::DeleteFileW(filler.c_str()));
  uint64_t payload_bytes = 0;
  for (const auto& item : f.expected)
    if (item.second != "<folder>") payload_bytes += (item.second.size() + 4095) / 4096 * 4096;
  ASSERT_TRUE(::GetDiskFreeSpaceExW(root.c_str(), &free_bytes, nullptr, nullptr));
  const uint64_t spare = 1u << 20;  // less than the uninstaller, the setup program's image
  ASSERT_GT(ReadBytes(f.installer).size(), spare);
  ASSERT_GT(free_bytes.QuadPart, payload_bytes + spare);
  ASSERT_TRUE(WriteWholeFile(filler, std::string(static_cast<size_t>(free_bytes.QuadPart - payload_bytes - spare), '\0')));
  const RunResult no_uninstaller = RunQuiet(f.installer, base);
  std::printf("[ room for the payload only ] exit %ld after %.1f s\n", no_uninstaller.exit_code,
              no_uninstaller.seconds);
  EXPECT_EQ(no_uninstaller.exit_code, 8);
  EXPECT_EQ(Leftovers(before_, base), "");
  EXPECT_EQ(Names(Widen(drive, CP_UTF8)), std::set<std::wstring>{filler});

  ASSERT_TRUE(::DeleteFileW(filler.c_str()));
  const RunResult room = RunQuiet(f.installer, base);
  std::printf("[ with room ] exit %ld after %.1f s\n", room.exit_code, room.seconds);
  EXPECT_EQ(room.exit_code, 0);
  const Tree installed = Snapshot(folder);
  Tree payload = installed;
  payload.erase(L"\\unins000.exe");
  EXPECT_TRUE(payload == f.expected) << Diff(f.expected, payload);
  EXPECT_EQ(installed.count(L"\\unins000.exe"), 1u);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  Restore(before_, base);
}

// An upgrade on the size-limited drive: too little room for the new payload is refused
// before the working version is touched; a drive that fills up while the new files unpack
// fails the upgrade with code 8 and leaves the working version; with room it completes.
TEST_F(FaultTest, DiskFullUpgradeKeepsTheWorkingVersion) {
  const std::string drive = Env("GC_FAULT_SMALL_DRIVE");
  if (drive.empty()) GTEST_SKIP() << "no size-limited drive (run by tests/setup/faults/disk_full.sh)";
  const Fixture& v1 = Get("locked");
  const Fixture& v2 = Get("kill");
  const std::wstring root = Widen(drive, CP_UTF8) + L"\\";
  const std::wstring base = root + L"gc";
  const std::wstring folder = base + kFolderBelowBase;
  const std::wstring filler = root + L"filler.bin";
  const std::wstring late_filler = root + L"late_filler.bin";
  // 40 MiB of filler, as the script leaves the drive: less room than the new payload.
  if (!Exists(filler)) {
    ASSERT_TRUE(WriteWholeFile(filler, std::string(40u << 20, '\0')));
  }
  ASSERT_EQ(RunQuiet(v1.installer, base).exit_code, 0);
  ASSERT_TRUE(WriteWholeFile(folder + L"\\slot1.dat", "the user's game"));
  Tree working = v1.expected;
  working[L"\\slot1.dat"] = "the user's game";
  auto expect_working_version = [&](const char* when) {
    SCOPED_TRACE(when);
    const Tree now = InstalledPayload(folder);
    EXPECT_TRUE(now == working) << Diff(working, now);
    EXPECT_TRUE(Exists(folder + L"\\unins000.exe"));
    EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString").second, folder + L"\\unins000.exe");
  };

  // The filler leaves less than the new payload: refused by the free-space check.
  const RunResult refused = RunQuiet(v2.installer, base);
  std::printf("[ upgrade without room ] exit %ld after %.1f s\n", refused.exit_code, refused.seconds);
  EXPECT_EQ(refused.exit_code, 8);
  expect_working_version("refused by the free-space check");

  // Room at the check, none left once the unpack is under way.
  ASSERT_TRUE(::DeleteFileW(filler.c_str()));
  bool filled = false;
  const RunResult full = RunInstaller(L"\"" + v2.installer + L"\" /q /D \"" + base + L"\"", [&] {
    if (!filled && Exists(folder + L"\\~gcsetup.new\\part02")) {
      ULARGE_INTEGER free_bytes{};
      ::GetDiskFreeSpaceExW(root.c_str(), &free_bytes, nullptr, nullptr);
      WriteWholeFile(late_filler, std::string(static_cast<size_t>(free_bytes.QuadPart - (256u << 10)), '\0'));
      filled = true;
    }
    return false;
  });
  std::printf("[ upgrade, disk full mid-unpack ] exit %ld after %.1f s\n", full.exit_code, full.seconds);
  ASSERT_TRUE(filled) << "the upgrade did not get to its unpack";
  EXPECT_EQ(full.exit_code, 8);
  expect_working_version("disk full mid-unpack");
  ::DeleteFileW(late_filler.c_str());

  const RunResult room = RunQuiet(v2.installer, base);
  std::printf("[ upgrade with room ] exit %ld after %.1f s\n", room.exit_code, room.seconds);
  EXPECT_EQ(room.exit_code, 0);
  Tree expected = v2.expected;
  expected[L"\\slot1.dat"] = "the user's game";
  const Tree installed = InstalledPayload(folder);
  EXPECT_TRUE(installed == expected) << Diff(expected, installed);
  Restore(before_, base);
}

// The bytes of an installer's package block that are structure rather than file data: the
// lengths, the configuration, each entry's local header with its name and extra field, the
// central directory and the end records. Ranges [begin, end) of file offsets.
std::vector<std::pair<size_t, size_t>> StructureRanges(const std::string& file, size_t block_offset,
                                                       size_t archive_at) {
  std::vector<std::pair<size_t, size_t>> ranges{{block_offset, archive_at}};
  auto le16 = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8); };
  auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
  size_t end = file.size() >= 22 ? file.size() - 22 : 0;
  while (end > archive_at && le32(end) != 0x06054b50) --end;
  if (end <= archive_at) return ranges;
  const size_t central = archive_at + le32(end + 16);
  ranges.push_back({central, file.size()});
  for (size_t at = central, n = 0; n < le16(end + 10) && at + 46 <= end && le32(at) == 0x02014b50; ++n) {
    const size_t local = archive_at + le32(at + 42);
    if (local + 30 <= central) ranges.push_back({local, local + 30 + le16(local + 26) + le16(local + 28)});
    at += 46 + le16(at + 28) + le16(at + 30) + le16(at + 32);
  }
  return ranges;
}

// One random bit (seeded) flipped in the package block per run. Every run must end in an
// exact install with exit 0, or in a refusal: a non-zero exit, or the start-up message the
// program shows for a block it cannot read; a refusal leaves nothing behind, and no run
// writes to the temporary folder.
TEST_F(FaultTest, FlippedBitsInstallExactlyOrLeaveNothing) {
  const Fixture& f = Get("bitflip");
  const std::string original = ReadBytes(f.installer);
  gc::PackageBlock block;
  ASSERT_TRUE(ReadPackageBlock(f.installer, &block));
  const uint64_t seed = std::stoull(Env("GC_FAULT_SEED", "20261216"));
  const int first = std::stoi(Env("GC_FAULT_BITFLIP_FIRST", "0"));
  const int runs = std::stoi(Env("GC_FAULT_BITFLIP_RUNS", "24"));
  // "all": anywhere in the package block, where file data dominates; "structure": lengths,
  // configuration and ZIP headers only; "mixed" (the default) alternates the two.
  const std::string target = Env("GC_FAULT_BITFLIP_TARGET", "mixed");
  const std::string log_path = Env("GC_FAULT_LOG");
  FILE* log = log_path.empty() ? nullptr : std::fopen(log_path.c_str(), "a");
  const size_t area = original.size() - block.block_offset;
  const size_t archive_at = block.block_offset + 8 + block.config.size();
  const auto structure = StructureRanges(original, block.block_offset, archive_at);
  size_t structure_bytes = 0;
  for (const auto& range : structure) structure_bytes += range.second - range.first;
  ASSERT_GT(structure.size(), 3u) << "the archive's headers could not be found";
  const std::wstring damaged = std::wstring(kRoot) + L"\\damaged_setup.exe";
  std::map<std::string, int> outcomes;
  const Clock::time_point start = Clock::now();
  for (int i = first; i < first + runs; ++i) {
    // Each run's flip depends only on the seed and its number, so runs can be split
    // between machines and any one of them repeated alone.
    std::mt19937_64 rng(seed * 1000003u + static_cast<uint64_t>(i));
    size_t at = block.block_offset + static_cast<size_t>(rng() % area);
    const int bit = static_cast<int>(rng() % 8);
    if (target == "structure" || (target == "mixed" && i % 2 == 1)) {
      size_t pick = static_cast<size_t>(rng() % structure_bytes);
      for (const auto& range : structure) {
        if (pick < range.second - range.first) {
          at = range.first + pick;
          break;
        }
        pick -= range.second - range.first;
      }
    }
    std::string file = original;
    file[at] = static_cast<char>(file[at] ^ (1 << bit));
    ASSERT_TRUE(WriteWholeFile(damaged, file));
    const size_t regions[] = {block.block_offset, block.block_offset + 4, archive_at - 4, archive_at};
    const char* names[] = {"config length", "config", "archive length", "archive"};
    int region = 3;
    while (at < regions[region]) --region;

    const RunResult run = RunQuiet(damaged, base_);
    std::string outcome, problem;
    const std::string left = Leftovers(before_, base_);
    if (run.timed_out) {
      problem = "no end within the time limit";
    } else if (run.window) {
      outcome = "start-up message";
      if (!left.empty()) problem = "left " + left;
    } else if (run.exit_code == 0 && Exists(folder_)) {
      const Tree installed = InstalledPayload(folder_);
      if (installed == f.expected && KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey))
        outcome = "exact install";
      else
        problem = "exit 0 with a different install:\n" + Diff(f.expected, installed);
    } else if (run.exit_code == 0) {
      outcome = "exit 0, nothing installed";
      if (!left.empty()) problem = "left " + left;
    } else {
      outcome = "refused with code " + std::to_string(run.exit_code);
      if (!left.empty()) problem = "left " + left;
    }
    if (problem.empty() && !before_.NewTempEntries(Traces::Take()).empty()) problem = "written to the temporary folder";
    if (!problem.empty()) outcome = "FAULT";
    ++outcomes[outcome];
    char line[512];
    std::snprintf(line, sizeof line, "run %d: byte %zu (%s +%zu) bit %d: %s, exit %ld, %.1f s%s%s%s", i,
                  at, names[region], at - regions[region], bit, outcome.c_str(), run.exit_code, run.seconds,
                  run.window ? ", window:" : "", run.window ? Utf8(run.window_text).c_str() : "",
                  problem.empty() ? "" : (" -- " + problem).c_str());
    std::printf("%s\n", line);
    if (log) {
      std::fprintf(log, "%s\n", line);
      std::fflush(log);
    }
    EXPECT_TRUE(problem.empty()) << line;
    Restore(before_, base_);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::string summary = "seed " + std::to_string(seed) + ", target " + target + ", runs " + std::to_string(first) + ".." +
                        std::to_string(first + runs - 1) + ", " + std::to_string(static_cast<int>(seconds)) + " s:";
  for (const auto& o : outcomes) summary += " " + o.first + " " + std::to_string(o.second) + ";";
  std::printf("[ bit flips ] %s\n", summary.c_str());
  if (log) {
    std::fprintf(log, "summary: %s\n", summary.c_str());
    std::fclose(log);
  }
  EXPECT_EQ(outcomes.count("FAULT"), 0u);
}

}  // namespace
