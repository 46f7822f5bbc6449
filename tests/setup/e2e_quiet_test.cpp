// The real setup program, packed with the shipped configuration and the launcher payload,
// driven the way an administrator's deployment tool drives it: started with "/q", waited
// for, and judged by its exit code and by what it leaves on the machine. The product's
// real registry keys and shell folders are used (the test prefix is disposable); the
// usage reports travel through the user's proxy setting to the loopback test service.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "tests/setup/record_test_support.h"
#include "tests/common/host_link.h"
#include "tests/common/test_process.h"
#include "tests/setup/setup_test_support.h"
#include "base/registry.h"
#include "base/shortcut.h"
#include "base/text.h"
#include "gc_settings.h"
#include "setup/package_block.h"
#include "setup/package_file.h"
#include "setup/process_helpers.h"
#include "setup/product.h"
#include "setup/uninstall_worker.h"
#include "setup/work_context.h"
#include "tools/gcpack/zip_archive.h"

namespace {

using namespace setuptest;
using namespace testcommon;

constexpr wchar_t kEmulatorUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PintoraAVM";
constexpr wchar_t kEmulatorUserKey[] = L"SOFTWARE\\Corvale\\PintoraAVM";
constexpr wchar_t kTitle[] = L"Sorvu手游模拟器";
constexpr wchar_t kRoot[] = L"C:\\gc_e2e";
constexpr wchar_t kMarker[] = L"gc_emulator_uninstall.marker";
constexpr wchar_t kPlantedMarker[] = L"gc_planted.marker";
constexpr int kRunTimeoutMs = 120000;

using Clock = std::chrono::steady_clock;


std::string BinaryDirUnix() {
  const char* binary = std::getenv("GC_BINARY_DIR");
  return binary ? binary : "";
}

std::wstring BinaryDir() { return FromUnix(BinaryDirUnix().c_str()); }





std::vector<std::wstring> FilesBelow(const std::wstring& root) {
  std::vector<std::wstring> files;
  for (const auto& item : Snapshot(root))
    if (item.second != "<folder>") files.push_back(item.first);
  return files;
}


std::vector<DWORD> ProcessIds(const wchar_t* exe) {
  std::vector<DWORD> ids;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    if (::lstrcmpiW(entry.szExeFile, exe) == 0) ids.push_back(entry.th32ProcessID);
  ::CloseHandle(snapshot);
  return ids;
}

// The top-level windows the watched processes showed, with when they were seen.
struct WindowScan {
  struct Seen {
    DWORD pid;
    std::wstring what;
    double first, last;
  };
  std::set<DWORD> pids;
  Clock::time_point start;
  std::map<HWND, Seen> seen;  // filtered by `pids` when described: a copy joins them late

  void Note(HWND hwnd, DWORD pid) {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    auto found = seen.find(hwnd);
    if (found != seen.end()) {
      found->second.last = now;
      return;
    }
    wchar_t title[128] = {}, cls[64] = {};
    ::GetWindowTextW(hwnd, title, 128);
    ::GetClassNameW(hwnd, cls, 64);
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    seen[hwnd] = {pid,
                  std::wstring(cls) + L" \"" + title + L"\" " + std::to_wstring(r.right - r.left) + L"x" +
                      std::to_wstring(r.bottom - r.top) + L" (process " + std::to_wstring(pid) + L")",
                  now, now};
  }

  std::vector<std::wstring> Described() const {
    std::vector<std::wstring> list;
    for (const auto& item : seen) {
      if (!pids.count(item.second.pid)) continue;
      wchar_t when[64];
      std::swprintf(when, 64, L" shown from +%.2f s to +%.2f s", item.second.first, item.second.last);
      list.push_back(item.second.what + when);
    }
    return list;
  }
};

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM param) {
  auto* scan = reinterpret_cast<WindowScan*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (scan->pids.count(pid) && ::IsWindowVisible(hwnd)) scan->Note(hwnd, pid);
  return TRUE;
}

// Show events of every process, delivered while the test's thread pumps its messages:
// they also catch a window that is visible for less than one polling interval.
WindowScan* g_scan = nullptr;

void CALLBACK OnWindowShown(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG, DWORD, DWORD) {
  if (!g_scan || !hwnd || object != OBJID_WINDOW) return;
  if (::GetAncestor(hwnd, GA_PARENT) != ::GetDesktopWindow()) return;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  g_scan->Note(hwnd, pid);
}

void PumpFor(DWORD ms) {
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

// One quiet run of a program: its exit code, the exit codes of the processes of
// `follow_exe` that were seen while it and they ran (a relocated copy), and every visible
// top-level window any of them showed.
struct QuietRun {
  long exit_code = -1;  // -1: not started, or still running at the time-out (then ended)
  std::vector<long> followed_exit_codes;
  double seconds = 0;
  std::vector<std::wstring> windows;
};

QuietRun RunQuiet(const std::wstring& line, const wchar_t* follow_exe = nullptr) {
  QuietRun run;
  const Clock::time_point start = Clock::now();
  WindowScan scan{{}, start, {}};
  g_scan = &scan;
  HWINEVENTHOOK hook =
      ::SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_SHOW, nullptr, OnWindowShown, 0, 0, WINEVENT_OUTOFCONTEXT);
  std::wstring copy = line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, &copy[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    if (hook) ::UnhookWinEvent(hook);
    g_scan = nullptr;
    return run;
  }
  ::CloseHandle(info.hThread);
  scan.pids.insert(info.dwProcessId);
  std::map<DWORD, HANDLE> followed;
  auto ended = [](HANDLE h) { return ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0; };
  bool done = false;
  while (!done && Clock::now() - start < std::chrono::milliseconds(kRunTimeoutMs)) {
    if (follow_exe) {
      for (DWORD pid : ProcessIds(follow_exe)) {
        if (pid == info.dwProcessId || followed.count(pid)) continue;
        HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (h) followed[pid] = h;
        scan.pids.insert(pid);
      }
    }
    ::EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&scan));
    done = ended(info.hProcess);
    for (const auto& f : followed) done = done && ended(f.second);
    // The copy is started before the first process ends: one more look finds it.
    if (done && follow_exe) {
      for (DWORD pid : ProcessIds(follow_exe)) done = done && followed.count(pid) && ended(followed[pid]);
    }
    if (!done) PumpFor(20);
  }
  DWORD code = 0;
  if (done && ::GetExitCodeProcess(info.hProcess, &code)) {
    run.exit_code = static_cast<long>(code);
  } else {
    ::TerminateProcess(info.hProcess, 99);
  }
  for (const auto& f : followed) {
    if (::WaitForSingleObject(f.second, 0) == WAIT_OBJECT_0 && ::GetExitCodeProcess(f.second, &code))
      run.followed_exit_codes.push_back(static_cast<long>(code));
    else
      run.followed_exit_codes.push_back(-1);
    ::CloseHandle(f.second);
  }
  ::CloseHandle(info.hProcess);
  PumpFor(200);  // show events still queued
  if (hook) ::UnhookWinEvent(hook);
  g_scan = nullptr;
  run.windows = scan.Described();
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;
}

// One run of a program with this thread as the debugger of it and of every process it
// starts (the relocated uninstaller, and Wine's helpers): each stops at each of its debug
// events, so what it has then is seen however briefly it had it.
struct DebuggedProcess {
  std::wstring image;                  // the program's file name, lower case
  long exit_code = -1;
  std::set<std::wstring> modules;      // the file names (lower case) of every module it loaded
  std::set<std::wstring> frame_windows;  // its top-level windows of the framework's class, hidden ones too
};
struct DebuggedRun {
  std::map<DWORD, DebuggedProcess> processes;  // every process that started, by id
  bool ended = false;                          // every setup process ended before the time-out
  // The processes of one program image.
  std::vector<const DebuggedProcess*> Of(const wchar_t* image) const {
    std::vector<const DebuggedProcess*> found;
    for (const auto& p : processes)
      if (p.second.image == image) found.push_back(&p.second);
    return found;
  }
};

std::wstring LowerFileName(std::wstring path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path.erase(0, slash + 1);
  for (wchar_t& ch : path) ch = static_cast<wchar_t>(std::towlower(ch));
  return path;
}

// The module's file name from its handle, else from the name the loader points to.
std::wstring LoadedModuleName(const LOAD_DLL_DEBUG_INFO& dll, HANDLE process) {
  wchar_t path[1024] = {};
  if (dll.hFile && ::GetFinalPathNameByHandleW(dll.hFile, path, 1024, 0) > 0) return LowerFileName(path);
  void* name_at = nullptr;
  if (!dll.lpImageName || !process ||
      !::ReadProcessMemory(process, dll.lpImageName, &name_at, sizeof name_at, nullptr) || !name_at)
    return L"";
  if (dll.fUnicode) {
    if (!::ReadProcessMemory(process, name_at, path, sizeof path - sizeof(wchar_t), nullptr)) return L"";
    return LowerFileName(path);
  }
  char narrow[1024] = {};
  if (!::ReadProcessMemory(process, name_at, narrow, sizeof narrow - 1, nullptr)) return L"";
  return LowerFileName(std::wstring(narrow, narrow + std::strlen(narrow)));
}

BOOL CALLBACK NoteFrameWindow(HWND hwnd, LPARAM param) {
  auto* run = reinterpret_cast<DebuggedRun*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  auto process = run->processes.find(pid);
  if (process == run->processes.end()) return TRUE;
  // The class name is the server's: nothing is asked of the stopped process.
  wchar_t cls[64] = {};
  ::GetClassNameW(hwnd, cls, 64);
  if (std::wcscmp(cls, L"CHWindow") == 0)
    process->second.frame_windows.insert(std::wstring(cls) + L" of process " + std::to_wstring(pid));
  return TRUE;
}

bool IsSetupImage(const std::wstring& image) { return image == L"gcsetup.exe" || image == L"unins000.exe"; }

// Waits until every setup process has ended; Wine's helpers that outlive them (its desktop
// process) are let go on.
DebuggedRun RunDebugged(const std::wstring& line) {
  DebuggedRun run;
  std::wstring copy = line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, &copy[0], nullptr, nullptr, FALSE, DEBUG_PROCESS, nullptr, nullptr, &startup, &info))
    return run;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  std::map<DWORD, HANDLE> processes;  // the live ones; the handles belong to the debug events
  const Clock::time_point start = Clock::now();
  bool started = false;
  int setups_running = 0;
  while (!(started && setups_running == 0) && Clock::now() - start < std::chrono::milliseconds(kRunTimeoutMs)) {
    DEBUG_EVENT event{};
    if (!::WaitForDebugEvent(&event, 1000)) continue;
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT: {
        started = true;
        processes[event.dwProcessId] = event.u.CreateProcessInfo.hProcess;
        wchar_t path[1024] = {};
        if (event.u.CreateProcessInfo.hFile) {
          if (::GetFinalPathNameByHandleW(event.u.CreateProcessInfo.hFile, path, 1024, 0) == 0) path[0] = 0;
          ::CloseHandle(event.u.CreateProcessInfo.hFile);
        }
        run.processes[event.dwProcessId].image = LowerFileName(path);
        if (IsSetupImage(run.processes[event.dwProcessId].image)) ++setups_running;
        break;
      }
      case LOAD_DLL_DEBUG_EVENT:
        run.processes[event.dwProcessId].modules.insert(
            LoadedModuleName(event.u.LoadDll, processes[event.dwProcessId]));
        if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        run.processes[event.dwProcessId].exit_code = static_cast<long>(event.u.ExitProcess.dwExitCode);
        if (IsSetupImage(run.processes[event.dwProcessId].image)) --setups_running;
        processes.erase(event.dwProcessId);
        break;
      case EXCEPTION_DEBUG_EVENT:
        // The loader's breakpoint goes on; every other exception is the program's to handle.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      default:
        break;
    }
    if (!processes.empty()) ::EnumWindows(NoteFrameWindow, reinterpret_cast<LPARAM>(&run));
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
  }
  run.ended = started && setups_running == 0;
  for (const auto& p : processes) {
    if (IsSetupImage(run.processes[p.first].image)) ::TerminateProcess(p.second, 99);
    ::DebugActiveProcessStop(p.first);
  }
  return run;
}

std::string Narrow(const std::wstring& text) {
  TextPool pool;
  return ToNarrow(text.c_str(), pool, kCodePageUtf8);
}

std::string Joined(const std::vector<std::wstring>& items) {
  std::string text;
  for (const std::wstring& item : items) text += Narrow(item) + "; ";
  return text;
}

// The loopback test service's request log (one JSON object a line).
std::vector<std::string> LoggedRequests() {
  std::ifstream in(BinaryDirUnix() + "/net-servers/requests.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int ServerPort() {
  std::ifstream in(BinaryDirUnix() + "/net-servers/server.port");
  int port = 0;
  in >> port;
  return port;
}

// The usage reports (statistics host, through the proxy) logged from line `from` on.
std::vector<std::string> UsageReportsSince(size_t from) {
  std::vector<std::string> lines = LoggedRequests(), reports;
  const std::string host = std::string("http://") + gc_settings::kStatHost;
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find("\"proxied\": true") != std::string::npos && line.find(host) != std::string::npos &&
        line.find("/clt_v2_set?") != std::string::npos)
      reports.push_back(line);
  }
  return reports;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file's or folder's owner and access list as text.
std::string SecurityText(const std::wstring& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return "<unreadable>";
  char* text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorA(
      sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
  std::string result = text ? text : "<none>";
  ::LocalFree(text);
  ::LocalFree(sd);
  return result;
}

// The relocated uninstallers' folders: %TEMP%\\PintoraGC.<16 hexadecimal digits>.
std::vector<std::wstring> RelocationFolders() {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((GetTempFolder() + L"PintoraGC.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    // The pattern also matches a plain "PintoraGC" (an empty extension).
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::wcslen(data.cFileName) == 26)
      found.push_back(GetTempFolder() + data.cFileName);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return found;
}

class QuietSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installer_ = BinaryDir() + L"\\tests\\setup\\e2e\\gcsetup.exe";
    payload_ = BinaryDir() + L"\\payload";
    ASSERT_TRUE(Exists(installer_)) << "the installer fixture did not run";
    base_ = std::wstring(kRoot) + L"\\base";
    folder_ = base_ + L"\\ZBgame\\zembraGC";
    Clean();
    ASSERT_TRUE(CreateFolderTree(kRoot));
    SaveConnectionSettings();
    UseProxy();
  }
  void TearDown() override {
    Clean();
    RestoreProxy();
  }

  void Clean() {
    KillProcessesByName(L"zembraGC.exe");
    KillProcessesByName(L"unins000.exe");
    for (const std::wstring& link : {folder_, gc::GetSpecialFolder(35, true) + L"\\Corvale\\PintoraGameCenter"}) {
      const DWORD attributes = ::GetFileAttributesW(link.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        gc::test::RemoveHostLink(link);
    }
    DeleteKey(HKEY_LOCAL_MACHINE, kUninstallParent, L"PintoraGC");
    DeleteKey(HKEY_LOCAL_MACHINE, kUninstallParent, L"PintoraAVM");
    DeleteKey(HKEY_CURRENT_USER, L"SOFTWARE\\Corvale", L"PintoraGC");
    DeleteKey(HKEY_CURRENT_USER, L"SOFTWARE\\Corvale", L"PintoraAVM");
    DeleteFolderTree(kRoot);
    DeleteFolderTree(GetTempFolder() + L"PintoraGC");
    ::DeleteFileW((GetTempFolder() + L"PintoraGC").c_str());
    for (const std::wstring& folder : RelocationFolders()) DeleteFolderTree(folder);
    ::DeleteFileW((GetTempFolder() + kPlantedMarker).c_str());
    for (const wchar_t* exe : {L"control.exe", L"gcsetup.exe"})
      ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Wine\\AppDefaults\\") + exe).c_str());
    ::DeleteFileW((GetTempFolder() + kMarker).c_str());
    DeleteDesktopShortcuts(kTitle);
    DeleteQuickLaunchShortcut(kTitle);
    DeleteFolderTree(gc::StartMenuFolder());
  }

  // The user's connection settings name the test service as the HTTP proxy, so the
  // program's requests to the maker's hosts land in its log.
  virtual void UseProxy() {
    const int port = ServerPort();
    ASSERT_NE(port, 0) << "the loopback servers did not start";
    SetProxy(port);
  }
  void SaveConnectionSettings() {
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &connections_, nullptr),
              ERROR_SUCCESS);
    DWORD size = 0;
    had_settings_ = ::RegQueryValueExW(connections_, kSettings, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    if (had_settings_) {
      saved_settings_.resize(size);
      ::RegQueryValueExW(connections_, kSettings, nullptr, nullptr, reinterpret_cast<BYTE*>(&saved_settings_[0]),
                         &size);
    }
  }
  // The user's settings name 127.0.0.1:`port` as the HTTP proxy.
  void SetProxy(int port) {
    const std::string proxy = "127.0.0.1:" + std::to_string(port);
    // Version, counter, flags (direct | fixed proxy), proxy, bypass list, script address.
    std::string blob = Le32(0x46) + Le32(1) + Le32(3) + Le32(static_cast<uint32_t>(proxy.size())) + proxy + Le32(0) +
                       Le32(0) + std::string(32, '\0');
    ASSERT_EQ(::RegSetValueExW(connections_, kSettings, 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                               static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
  }
  // As on a machine nobody configured: no proxy setting at all.
  void RemoveProxy() { ::RegDeleteValueW(connections_, kSettings); }
  void RestoreProxy() {
    if (!connections_) return;
    if (had_settings_)
      ::RegSetValueExW(connections_, kSettings, 0, REG_BINARY, reinterpret_cast<const BYTE*>(saved_settings_.data()),
                       static_cast<DWORD>(saved_settings_.size()));
    else
      ::RegDeleteValueW(connections_, kSettings);
    ::RegCloseKey(connections_);
    connections_ = nullptr;
  }

  QuietRun Install(const std::wstring& installer, const std::wstring& base) {
    QuietRun run = RunQuiet(L"\"" + installer + L"\" /q /D \"" + base + L"\"");
    std::printf("[ quiet install ] exit %ld after %.1f s\n", run.exit_code, run.seconds);
    return run;
  }
  // The installed uninstaller copies itself to a new %TEMP%\PintoraGC.<digits>, starts the copy and ends;
  // the copy does the work and is waited for as well.
  QuietRun Uninstall() {
    QuietRun run = RunQuiet(L"\"" + folder_ + L"\\unins000.exe\" /q", L"unins000.exe");
    std::printf("[ quiet uninstall ] exit %ld, relocated copies:", run.exit_code);
    for (long code : run.followed_exit_codes) std::printf(" exit %ld", code);
    std::printf(", all done after %.1f s\n", run.seconds);
    return run;
  }

  void ExpectUninstalled(const QuietRun& run) {
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.followed_exit_codes, std::vector<long>{0}) << "one relocated copy did the work";
    EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
    const std::vector<std::wstring> copies = RelocationFolders();
    ASSERT_EQ(copies.size(), 1u) << "one new folder per uninstall";
    EXPECT_TRUE(Exists(copies[0] + L"\\unins000.exe"));
    EXPECT_FALSE(Exists(GetTempFolder() + kPlantedMarker)) << "a program left in the temporary folder ran";
    EXPECT_FALSE(Exists(folder_));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserKey));
    EXPECT_FALSE(Exists(GetDesktopFolder(true) + L"\\" + kTitle + L".lnk"));
    EXPECT_FALSE(Exists(gc::StartMenuFolder()));
  }

  static constexpr wchar_t kConnections[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr wchar_t kSettings[] = L"DefaultConnectionSettings";

  std::wstring installer_, payload_, base_, folder_;
  HKEY connections_ = nullptr;
  bool had_settings_ = false;
  std::string saved_settings_;
};

TEST_F(QuietSetupTest, InstallLaunchAndUninstall) {
  size_t log_start = LoggedRequests().size();
  QuietRun install = Install(installer_, base_);
  ASSERT_EQ(install.exit_code, 0);
  EXPECT_TRUE(install.windows.empty()) << Joined(install.windows);

  // The payload, byte for byte, plus the uninstaller.
  auto installed = Snapshot(folder_);
  auto payload = Snapshot(payload_);
  ASSERT_FALSE(payload.empty());
  ASSERT_EQ(installed.count(L"\\unins000.exe"), 1u);
  installed.erase(L"\\unins000.exe");
  EXPECT_TRUE(installed == payload) << "the install folder differs from the payload";

  // The uninstaller: the installer's program image followed by its record.
  const std::wstring uninstaller = folder_ + L"\\unins000.exe";
  gc::PackageBlock own, record_block;
  ASSERT_TRUE(ReadPackageBlock(installer_, &own));
  ASSERT_TRUE(ReadPackageBlock(uninstaller, &record_block));
  EXPECT_EQ(record_block.block_offset, own.block_offset);
  EXPECT_EQ(ReadBytes(uninstaller).substr(0, own.block_offset), ReadBytes(installer_).substr(0, own.block_offset));
  JValue record;
  ASSERT_TRUE(ParseJson(record_block.config.c_str(), record));
  EXPECT_EQ(record.Get("mode").ToInt(), 0);
  EXPECT_EQ(record.Get("channel").ToInt(), 30010);
  EXPECT_EQ(gc::DecodeRecordPath(record.Get("setup").Get("root")), folder_);
  std::set<std::wstring> recorded, expected;
  for (int i = 0; i < record.Get("files").Size(); ++i) {
    std::wstring path = gc::DecodeRecordPath(record.Get("files").Get(i));
    for (wchar_t& ch : path)
      if (ch == L'/') ch = L'\\';
    recorded.insert(path);
  }
  for (const auto& item : payload)
    if (item.second != "<folder>") expected.insert(folder_ + item.first);
  EXPECT_EQ(recorded, expected);

  // Registration.
  setuptest::ExpectRegistration(kTitle, uninstaller);

  // Shortcuts.
  const std::wstring launcher = folder_ + L"\\zembraGC.exe";
  EXPECT_EQ(LinkTarget(GetDesktopFolder(true) + L"\\" + kTitle + L".lnk"), launcher);
  EXPECT_EQ(LinkTarget(gc::StartMenuFolder() + L"\\" + kTitle + L".lnk"), launcher);

  // The install's usage report: op 1, channel 30010, no error.
  std::vector<std::string> reports = UsageReportsSince(log_start);
  ASSERT_EQ(reports.size(), 1u) << "usage reports logged: " << reports.size();
  EXPECT_TRUE(Contains(reports[0], "&plat=30&op=1&v=0&l=2&c=30010&md5=")) << reports[0];
  EXPECT_FALSE(Contains(reports[0], "&e=")) << reports[0];

  // A quiet install starts nothing afterwards; the installed launcher starts and closes.
  EXPECT_TRUE(ProcessIds(L"zembraGC.exe").empty());
  {
    std::wstring line = L"\"" + launcher + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                                 &info));
    ::CloseHandle(info.hThread);
    const Clock::time_point start = Clock::now();
    HWND window = nullptr;
    while (!window && Clock::now() - start < std::chrono::seconds(60) &&
           ::WaitForSingleObject(info.hProcess, 100) == WAIT_TIMEOUT) {
      for (HWND h = nullptr; (h = ::FindWindowExW(nullptr, h, L"CHWindow", kTitle)) != nullptr;) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(h, &pid);
        if (pid == info.dwProcessId && ::IsWindowVisible(h)) window = h;
      }
    }
    std::printf("[ launcher ] window %s after %.1f s\n", window ? "shown" : "NOT shown",
                std::chrono::duration<double>(Clock::now() - start).count());
    EXPECT_NE(window, nullptr) << "the launcher's window from the install folder";
    if (window) ::PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 99;
    if (::WaitForSingleObject(info.hProcess, 30000) != WAIT_OBJECT_0) ::TerminateProcess(info.hProcess, 99);
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    EXPECT_EQ(code, 0u) << "the launcher closed normally";
  }

  log_start = LoggedRequests().size();
  ExpectUninstalled(Uninstall());
  reports = UsageReportsSince(log_start);
  ASSERT_EQ(reports.size(), 1u) << "usage reports logged: " << reports.size();
  EXPECT_TRUE(Contains(reports[0], "&plat=30&op=2&v=0&l=2&c=30010&md5=")) << reports[0];
}

// A ZIP whose second entry's data no longer matches its CRC (both headers agree).
std::string ArchiveWithDamagedEntry() {
  gc::ZipWriter zip;
  zip.AddFile("first.txt", "unpacked before the failure");
  zip.AddFile("second.txt", std::string(2000, 'q'));
  std::string archive;
  zip.Finish(&archive);
  std::vector<gc::ZipEntryInfo> entries;
  std::string why;
  gc::ListZipEntries(archive, &entries, &why);
  size_t second = 30 + entries[0].name.size() + entries[0].compressed;
  size_t central = archive.size() - 22 - (46 * 2 + entries[0].name.size() + entries[1].name.size());
  archive[second + 14] ^= 0x55;
  archive[central + 46 + entries[0].name.size() + 16] ^= 0x55;
  return archive;
}

TEST_F(QuietSetupTest, DamagedInstallersExitWithTheirCodeAndLeaveNothing) {
  gc::PackageBlock own;
  ASSERT_TRUE(ReadPackageBlock(installer_, &own));
  std::string image = ReadBytes(installer_).substr(0, own.block_offset);
  const std::string& config = own.config;  // the shipped configuration
  std::string no_block = image;
  ASSERT_TRUE(gc::PatchBlockOffset(no_block, 0));
  std::string with_block = image;
  ASSERT_TRUE(gc::PatchBlockOffset(with_block, static_cast<uint32_t>(image.size())));
  with_block += Le32(static_cast<uint32_t>(config.size())) + config;
  const std::string zip = ArchiveWithDamagedEntry();

  struct Case {
    const char* name;
    std::string file;
    long code;
    bool reported;  // a failure of the install proper, reported with e = code
  } cases[] = {
      {"no package block", no_block, 1, false},
      {"no archive length after the configuration", with_block, 3, true},
      {"archive one byte short", with_block + Le32(static_cast<uint32_t>(zip.size())) + zip.substr(0, zip.size() - 1),
       5, true},
      {"archive not a ZIP", with_block + Le32(100) + std::string(100, 'z'), 7, true},
      {"damaged entry", with_block + Le32(static_cast<uint32_t>(zip.size())) + zip, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring base = std::wstring(kRoot) + L"\\damaged";
    const std::wstring file = std::wstring(kRoot) + L"\\damaged_setup.exe";
    DeleteFolderTree(base);
    ASSERT_TRUE(WriteWholeFile(file, c.file));
    size_t log_start = LoggedRequests().size();
    QuietRun run = Install(file, base);
    EXPECT_EQ(run.exit_code, c.code);
    EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
    EXPECT_EQ(FilesBelow(base), std::vector<std::wstring>{});
    EXPECT_FALSE(Exists(base + L"\\ZBgame\\zembraGC\\first.txt"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserKey));
    EXPECT_FALSE(Exists(GetDesktopFolder(true) + L"\\" + kTitle + L".lnk"));
    EXPECT_FALSE(Exists(gc::StartMenuFolder()));
    std::vector<std::string> reports = UsageReportsSince(log_start);
    if (c.reported) {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_TRUE(Contains(reports[0], "&op=1&v=0&l=2&c=30010&md5=&e=" + std::to_string(c.code))) << reports[0];
    } else {
      EXPECT_TRUE(reports.empty());
    }
  }
}

TEST_F(QuietSetupTest, EmulatorChannelUninstallRemovesTheEmulatorAndItsData) {
  ASSERT_EQ(Install(installer_, base_).exit_code, 0);

  // A fake emulator: its channel, its uninstaller (the helper, which writes a marker),
  // its game data and its download folder.
  const std::wstring emulator = std::wstring(kRoot) + L"\\emu\\uninst.exe";
  ASSERT_TRUE(CreateFolderTree(std::wstring(kRoot) + L"\\emu"));
  ASSERT_TRUE(CopyPath(emulator, BinaryDir() + L"\\tests\\setup\\" GC_TEST_HELPER_NAME));
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kEmulatorUserKey), ERROR_SUCCESS);
  key.WriteDword(L"Channel", 28012);
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kEmulatorUninstallKey), ERROR_SUCCESS);
  key.WriteString(L"UninstallString", emulator.c_str());
  const std::wstring downloads = std::wstring(kRoot) + L"\\dl";
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kUserKey), ERROR_SUCCESS);
  key.WriteString(L"DownloadPath", downloads.c_str());
  key.Close();
  for (const wchar_t* sub : {L"\\APK", L"\\Emulator"}) {
    ASSERT_TRUE(CreateFolderTree(downloads + sub));
    WriteWholeFile(downloads + sub + L"\\item.bin", "x");
  }
  WriteWholeFile(downloads + L"\\other.txt", "not the emulator's");
  const std::wstring data = gc::GetSpecialFolder(CSIDL_APPDATA, true) + L"\\Corvale\\PintoraGameCenter";
  ASSERT_TRUE(CreateFolderTree(data));
  WriteWholeFile(data + L"\\state.json", "{}");
  ASSERT_EQ(GetGameDataFolder(), data);

  ExpectUninstalled(Uninstall());
  EXPECT_EQ(ReadBytes(GetTempFolder() + kMarker), "/udeletedata") << "the emulator's uninstaller ran, deleting data";
  EXPECT_FALSE(Exists(data));
  EXPECT_FALSE(Exists(downloads + L"\\APK"));
  EXPECT_FALSE(Exists(downloads + L"\\Emulator"));
  EXPECT_EQ(ReadBytes(downloads + L"\\other.txt"), "not the emulator's");
}

// An uninstaller whose record was rewritten: it refuses before it copies itself anywhere,
// exits 1, and nothing inside or outside the install folder changes.
TEST_F(QuietSetupTest, RewrittenRecordsFailTheUninstall) {
  ASSERT_EQ(Install(installer_, base_).exit_code, 0);
  const std::wstring outside = std::wstring(kRoot) + L"\\outside";
  ASSERT_TRUE(CreateFolderTree(outside));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\victim.txt", "keep me"));
  const std::wstring uninstaller = folder_ + L"\\unins000.exe";
  const std::wstring original = std::wstring(kRoot) + L"\\original_unins000.exe";
  ASSERT_TRUE(CopyPath(original, uninstaller));
  const struct {
    const char* name;
    std::function<void(JValue&)> change;
  } cases[] = {
      {"a file outside the root",
       [&](JValue& r) { r.Member("files").Item(r.Get("files").Size()) = setuptest::RecordPath(outside + L"\\victim.txt"); }},
      {"a file climbing out",
       [&](JValue& r) {
         r.Member("files").Item(r.Get("files").Size()) = setuptest::RecordPath(folder_ + L"\\..\\..\\..\\outside\\victim.txt");
       }},
      {"no root", [](JValue& r) { r.Member("setup") = JValue::OfType(JValue::kObject); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(setuptest::RewriteRecord(original, uninstaller, c.change));
    const auto with_record = Snapshot(kRoot);
    QuietRun run = Uninstall();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.followed_exit_codes.empty()) << "no copy was started";
    EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
    EXPECT_TRUE(Snapshot(kRoot) == with_record) << "nothing changed";
    EXPECT_EQ(ReadBytes(outside + L"\\victim.txt"), "keep me");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kUserKey));
  }
}

// "/D" names the base folder: refused when it is not absolute, a drive root, the Windows
// folder or a Program Files folder itself (exit 9, nothing written); "/" is read as "\".
TEST_F(QuietSetupTest, BaseFolderFromTheCommandLine) {
  // Where a program that took these folders would have put the product (left by a failed run).
  for (const wchar_t* product : {L"C:\\ZBgame", L"C:\\windows\\ZBgame"}) DeleteFolderTree(product);
  const struct {
    std::wstring base;
    long code;
  } cases[] = {
      {L"relative\\games", 9},
      {L"C:\\", 9},
      {L"C:", 9},
      {L"C:\\windows", 9},
      {L"C:\\Program Files", 9},
      {L"C:/Program Files (x86)/", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    QuietRun run = Install(installer_, c.base);
    EXPECT_EQ(run.exit_code, c.code);
    EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(Exists(L"C:\\ZBgame"));
    EXPECT_FALSE(Exists(L"C:\\windows\\ZBgame"));
  }
  QuietRun run = Install(installer_, std::wstring(kRoot) + L"/slashed/base");
  ASSERT_EQ(run.exit_code, 0);
  const std::wstring folder = std::wstring(kRoot) + L"\\slashed\\base\\ZBgame\\zembraGC";
  EXPECT_TRUE(Exists(folder + L"\\zembraGC.exe"));
  EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString").second, folder + L"\\unins000.exe");
  gc::PackageBlock block;
  JValue record;
  ASSERT_TRUE(ReadPackageBlock(folder + L"\\unins000.exe", &block));
  ASSERT_TRUE(ParseJson(block.config.c_str(), record));
  EXPECT_EQ(gc::DecodeRecordPath(record.Get("setup").Get("root")), folder);
}

// The configured commands start from an install folder with blanks (the default Program
// Files folder always has them): each program is quoted.
TEST_F(QuietSetupTest, CommandsStartFromAFolderWithBlanks) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring helper = self;
  helper = helper.substr(0, helper.find_last_of(L'\\') + 1) + TEXT(GC_TEST_HELPER_NAME);
  gc::PackageBlock own;
  ASSERT_TRUE(ReadPackageBlock(installer_, &own));
  JValue config;
  ASSERT_TRUE(ParseJson(own.config.c_str(), config));
  config.Member("instrun").Item(0) = "gc_helper.exe mark gc_instrun.marker";
  config.Member("instrun").Item(1) = "\"tools/gc helper.exe\" mark gc_instrun2.marker";
  config.Member("instoptions").Item(0) = "gc_helper.exe mark gc_instoptions.marker";
  gc::ZipWriter zip;
  zip.AddFile("gc_helper.exe", ReadBytes(helper));
  zip.AddFile("tools/gc helper.exe", ReadBytes(helper));
  std::string archive;
  ASSERT_TRUE(zip.Finish(&archive));
  std::string file = ReadBytes(installer_).substr(0, own.block_offset);
  ASSERT_TRUE(gc::PatchBlockOffset(file, 0));
  ASSERT_TRUE(gc::AppendPackageBlock(file, WriteJson(config), &archive));
  const std::wstring installer = std::wstring(kRoot) + L"\\commands_setup.exe";
  ASSERT_TRUE(WriteWholeFile(installer, file));
  const std::wstring base = L"C:\\Program Files (x86)\\My Games";
  const std::wstring markers[] = {GetTempFolder() + L"gc_instrun.marker", GetTempFolder() + L"gc_instrun2.marker",
                                  GetTempFolder() + L"gc_instoptions.marker"};
  for (const std::wstring& marker : markers) ::DeleteFileW(marker.c_str());

  QuietRun run = Install(installer, base);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::wstring& marker : markers) {
    bool seen = false;
    for (int waited = 0; waited < 10000 && !seen; waited += 100) {
      seen = Exists(marker);
      if (!seen) ::Sleep(100);
    }
    EXPECT_TRUE(seen) << "started: " << std::string(marker.begin(), marker.end());
    ::DeleteFileW(marker.c_str());
  }
  ::Sleep(500);
  DeleteFolderTree(base);
}

// The running installer holds its own file without write or delete sharing: what it
// installs is the file that was started, not one swapped in beside it.
TEST_F(QuietSetupTest, RunningInstallerHoldsItsOwnFile) {
  const std::wstring copy = std::wstring(kRoot) + L"\\held_setup.exe";
  ASSERT_TRUE(CopyPath(copy, installer_));
  ScopedProcess setup = StartProcess(L"\"" + copy + L"\"");  // the options window waits for the user
  ASSERT_TRUE(setup);
  ::Sleep(3000);
  ASSERT_EQ(::WaitForSingleObject(setup.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the installer is running";
  HANDLE writer = ::CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing";
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  EXPECT_FALSE(::MoveFileW(copy.c_str(), (copy + L".moved").c_str())) << "renamed under the running installer";
  EXPECT_FALSE(::DeleteFileW(copy.c_str())) << "deleted under the running installer";
  setup.reset();
  ::Sleep(500);
  EXPECT_TRUE(::MoveFileW(copy.c_str(), (copy + L".moved").c_str())) << "free again once the installer ended";
}

struct MessageBoxSearch {
  DWORD pid;
  HWND found = nullptr;
  std::wstring text;
};

BOOL CALLBACK FindBoxText(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<MessageBoxSearch*>(param);
  wchar_t text[256] = {};
  ::GetWindowTextW(child, text, 256);
  if (std::wcslen(text) > 2) search->text = text;  // the button's "OK" is shorter
  return TRUE;
}

BOOL CALLBACK FindMessageBox(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<MessageBoxSearch*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  wchar_t kind[32] = {};
  ::GetClassNameW(hwnd, kind, 32);
  if (pid != search->pid || !::IsWindowVisible(hwnd) || std::wcscmp(kind, L"#32770") != 0) return TRUE;
  search->found = hwnd;
  ::EnumChildWindows(hwnd, FindBoxText, param);
  return FALSE;
}

// Starts `line` as `process` and waits up to 20 s for a message box of that process.
MessageBoxSearch StartAndFindMessageBox(const std::wstring& line, ScopedProcess* process) {
  MessageBoxSearch search{0};
  *process = StartProcess(line);
  if (!*process) return search;
  search.pid = ::GetProcessId(process->get());
  for (int waited = 0; waited < 20000 && !search.found; waited += 100) {
    ::EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
    if (!search.found) ::Sleep(100);
  }
  return search;
}

// An uninstaller whose record has no install folder, started by a person: the uninstall
// failure text (not the package error), and exit code 1 once it is dismissed.
TEST_F(QuietSetupTest, RecordWithoutRootIsAnUninstallFailure) {
  ASSERT_EQ(Install(installer_, base_).exit_code, 0);
  const std::wstring uninstaller = folder_ + L"\\unins000.exe";
  const std::wstring original = std::wstring(kRoot) + L"\\original_unins000.exe";
  ASSERT_TRUE(CopyPath(original, uninstaller));
  ASSERT_TRUE(setuptest::RewriteRecord(original, uninstaller,
                                       [](JValue& r) { r.Member("setup").Member("root") = JValue(); }));
  ScopedProcess process;
  MessageBoxSearch search = StartAndFindMessageBox(L"\"" + uninstaller + L"\"", &process);
  ASSERT_NE(search.pid, 0u) << "not started";
  ASSERT_NE(search.found, nullptr) << "no message box";
  EXPECT_EQ(search.text, L"卸载出现错误, 操作中止.");
  ::PostMessageW(search.found, WM_COMMAND, IDOK, 0);
  DWORD code = 99;
  EXPECT_EQ(::WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);
  ::GetExitCodeProcess(process.get(), &code);
  process.reset();
  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(Exists(folder_ + L"\\zembraGC.exe"));
  EXPECT_TRUE(RelocationFolders().empty()) << "no copy was made";
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// A person who starts the installer with a refused "/D" is told with the invalid-folder
// text and then offered the usual folder; nothing is installed meanwhile.
TEST_F(QuietSetupTest, RefusedBaseFolderIsToldToAPerson) {
  ScopedProcess process;
  MessageBoxSearch search = StartAndFindMessageBox(L"\"" + installer_ + L"\" /D C:\\", &process);
  ASSERT_NE(search.pid, 0u) << "not started";
  EXPECT_NE(search.found, nullptr) << "no message box";
  EXPECT_EQ(search.text, L"安装目录有误, 请重新输入.");
  if (search.found) ::PostMessageW(search.found, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(::WaitForSingleObject(process.get(), 3000), static_cast<DWORD>(WAIT_TIMEOUT)) << "the options window follows";
  process.reset();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_FALSE(Exists(L"C:\\ZBgame"));
}

// A loopback service that accepts every connection and never answers: a statistics
// host behind a hung proxy.
class SilentService {
 public:
  SilentService() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (listener_ == INVALID_SOCKET || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = ::CreateThread(nullptr, 0, &SilentService::Accept, this, 0, nullptr);
  }
  ~SilentService() {
    ::closesocket(listener_);  // ends the accept loop
    if (thread_) {
      ::WaitForSingleObject(thread_, 5000);
      ::CloseHandle(thread_);
    }
    for (SOCKET s : held_) ::closesocket(s);
    if (started_) ::WSACleanup();
  }
  int port() const { return thread_ ? port_ : 0; }
  int accepted() const { return accepted_; }

 private:
  static DWORD WINAPI Accept(void* self) {
    auto* service = static_cast<SilentService*>(self);
    for (;;) {
      SOCKET s = ::accept(service->listener_, nullptr, nullptr);
      if (s == INVALID_SOCKET) return 0;
      service->held_.push_back(s);
      ++service->accepted_;
    }
  }
  bool started_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  HANDLE thread_ = nullptr;
  std::vector<SOCKET> held_;
  volatile int accepted_ = 0;
};

// Quiet installs that must fail, on a machine as a user has it: no proxy setting and no
// reachable statistics host, or a statistics service that takes the connection and never
// answers. The report of the failure may wait for the service, but never decides the code.
class QuietFailureTest : public QuietSetupTest {
 protected:
  void UseProxy() override { RemoveProxy(); }
};

TEST_F(QuietFailureTest, FailedInstallsExitWithTheirCodeWithoutReachableServices) {
  gc::PackageBlock own;
  ASSERT_TRUE(ReadPackageBlock(installer_, &own));
  std::string package = ReadBytes(installer_).substr(0, own.block_offset);
  ASSERT_TRUE(gc::PatchBlockOffset(package, static_cast<uint32_t>(package.size())));
  package += Le32(static_cast<uint32_t>(own.config.size())) + own.config;  // the shipped configuration
  auto with_archive = [&package](const std::string& zip) {
    return package + Le32(static_cast<uint32_t>(zip.size())) + zip;
  };
  auto one_entry = [](const char* name) {
    gc::ZipWriter zip;
    zip.AddFile(name, "hostile");
    std::string archive;
    zip.Finish(&archive);
    return archive;
  };
  const std::wstring base = std::wstring(kRoot) + L"\\failing";
  const std::wstring abs_target = L"C:\\abs.txt";
  struct Case {
    const char* name;
    std::string file;
    long code;
  } cases[] = {
      {"archive of 100 bytes of z", with_archive(std::string(100, 'z')), 7},
      {"entry ../escape.txt", with_archive(one_entry("../escape.txt")), 8},
      {"entry C:/abs.txt", with_archive(one_entry("C:/abs.txt")), 8},
      {"entry con", with_archive(one_entry("con")), 8},
      {"corrupt entry data", with_archive(ArchiveWithDamagedEntry()), 8},
  };
  // A service that never answers holds each report for the agent's 30 s wait; two cases
  // show that the wait ends and the code survives it.
  struct Services {
    const char* name;
    bool silent;
    size_t cases;
  } services[] = {{"no proxy, statistics host unreachable", false, 5}, {"service accepts and never answers", true, 2}};
  for (const Services& service : services) {
    SCOPED_TRACE(service.name);
    std::unique_ptr<SilentService> silent;
    if (service.silent) {
      silent = std::make_unique<SilentService>();
      ASSERT_NE(silent->port(), 0);
      SetProxy(silent->port());
    } else {
      RemoveProxy();
    }
    for (size_t i = 0; i < service.cases; ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      DeleteFolderTree(base);
      ::DeleteFileW(abs_target.c_str());
      const std::wstring file = std::wstring(kRoot) + L"\\failing_setup.exe";
      ASSERT_TRUE(WriteWholeFile(file, c.file));
      QuietRun run = Install(file, base);
      EXPECT_EQ(run.exit_code, c.code);
      // 30 s for the silent service's answer, the rest for Wine's start and the work.
      EXPECT_LT(run.seconds, 90.0);
      EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
      EXPECT_EQ(FilesBelow(base), std::vector<std::wstring>{});
      EXPECT_FALSE(Exists(base + L"\\ZBgame\\escape.txt"));
      EXPECT_FALSE(Exists(abs_target));
      EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
      EXPECT_FALSE(Exists(GetDesktopFolder(true) + L"\\" + kTitle + L".lnk"));
    }
    if (silent) {
      EXPECT_GE(silent->accepted(), 1) << "the report reached the silent service";
    }
  }
  ::DeleteFileW(abs_target.c_str());
}

// Whatever waits at the fixed %TEMP%\\PintoraGC of older versions (a folder holding an
// uninstaller, or a file of that name) neither runs nor stops the uninstall.
TEST_F(QuietSetupTest, PreparedTemporaryFolderNeverRuns) {
  const std::wstring fixed = GetTempFolder() + L"PintoraGC";
  const std::wstring marker_exe = BinaryDir() + L"\\tests\\setup\\" GC_PLANTED_MARKER_NAME;
  struct Case {
    const char* name;
    std::function<void()> prepare;
  } cases[] = {
      {"folder with an uninstaller",
       [&] {
         ASSERT_TRUE(CreateFolderTree(fixed));
         ASSERT_TRUE(CopyPath(fixed + L"\\unins000.exe", marker_exe));
       }},
      {"file", [&] { ASSERT_TRUE(WriteWholeFile(fixed, "not a folder")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    ASSERT_TRUE(CreateFolderTree(kRoot));
    ASSERT_EQ(Install(installer_, base_).exit_code, 0);
    c.prepare();
    ExpectUninstalled(Uninstall());
    EXPECT_FALSE(Exists(GetTempFolder() + kPlantedMarker));
  }
}

// A junction where the install folder or the game data folder belongs (under Wine a host
// symbolic link, which it shows as a reparse point): the install ends with code 8 and
// the folder it points to keeps its rights and its contents.
TEST_F(QuietSetupTest, LinkedFoldersEndTheInstallWithCode8) {
  const std::wstring victim = std::wstring(kRoot) + L"\\victim";
  const std::wstring data = gc::GetSpecialFolder(35, true) + L"\\Corvale\\PintoraGameCenter";
  ASSERT_EQ(GetGameDataFolder(), data) << "the roaming data folder must not exist here";
  struct Case {
    const char* name;
    std::wstring link;
  } cases[] = {
      {"game data folder", data},
      {"install folder", folder_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    ASSERT_TRUE(CreateFolderTree(victim));
    ASSERT_TRUE(WriteWholeFile(victim + L"\\keep.txt", "the victim's"));
    const size_t slash = c.link.rfind(L'\\');
    ASSERT_TRUE(CreateFolderTree(c.link.substr(0, slash)));
    ASSERT_TRUE(gc::test::MakeHostLink(c.link, victim));
    const std::string rights_before = SecurityText(victim);
    const auto files_before = Snapshot(victim);

    EXPECT_EQ(Install(installer_, base_).exit_code, 8);
    EXPECT_EQ(SecurityText(victim), rights_before);
    EXPECT_TRUE(Snapshot(victim) == files_before) << "what went through the link was rolled back";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_TRUE(gc::test::RemoveHostLink(c.link));
  }
}

// A gdiplus.dll beside the installer, with Wine told to prefer a native copy of it (by
// default Wine keeps its own for a system DLL's name): a program that imports it at
// start loads the planted copy; the installer, which loads the image library before its
// window appears, takes the system's and shows its window, and its quiet run installs.
TEST_F(QuietSetupTest, PlantedDllBesideTheInstallerIsNotLoaded) {
  const std::wstring planted = BinaryDir() + L"\\tests\\setup\\planted";
  const std::wstring downloads = std::wstring(kRoot) + L"\\downloads";
  ASSERT_TRUE(CreateFolderTree(downloads));
  ASSERT_TRUE(CopyPath(downloads + L"\\gdiplus.dll", planted + L"\\gdiplus.dll"));
  ASSERT_TRUE(CopyPath(downloads + L"\\control.exe", planted + L"\\setup_planted_dll_control.exe"));
  ASSERT_TRUE(CopyPath(downloads + L"\\gcsetup.exe", installer_));
  const std::wstring defaults = L"Software\\Wine\\AppDefaults\\";
  for (const wchar_t* exe : {L"control.exe", L"gcsetup.exe"}) {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, (defaults + exe + L"\\DllOverrides").c_str()), 0);
    ASSERT_EQ(key.WriteString(L"gdiplus", L"native,builtin"), 0);
  }
  const std::wstring marker = GetTempFolder() + kPlantedMarker;

  QuietRun control = RunQuiet(L"\"" + downloads + L"\\control.exe\"");
  EXPECT_EQ(control.exit_code, 0) << "the planted GdiplusStartup answers 0";
  EXPECT_TRUE(Exists(marker)) << "the loader would take the planted copy for a program that lets it";
  ::DeleteFileW(marker.c_str());

  {
    // A quiet run loads no image library at all: the window is what loads it.
    ScopedProcess shown = StartProcess(L"\"" + downloads + L"\\gcsetup.exe\"");
    ASSERT_TRUE(shown);
    HWND window = nullptr;
    for (int i = 0; i < 600 && !window && ::WaitForSingleObject(shown.get(), 0) == WAIT_TIMEOUT; ++i) {
      ::Sleep(50);
      window = testcommon::FindVisibleWindow(::GetProcessId(shown.get()));
    }
    ASSERT_TRUE(window) << "the installer showed no window";
    EXPECT_FALSE(Exists(marker)) << "the installer loaded the planted gdiplus.dll";
  }  // the options window is ended with its process
  ::Sleep(500);
  EXPECT_EQ(Install(downloads + L"\\gcsetup.exe", base_).exit_code, 0);
  EXPECT_FALSE(Exists(marker)) << "the quiet installer loaded the planted gdiplus.dll";
  EXPECT_TRUE(Exists(folder_ + L"\\unins000.exe"));
}

// A quiet run has nothing to show: neither the installer nor the uninstaller and its
// relocated copy load the image library or make a window of the framework, not even a
// hidden one. Each process is watched as its debugger, at every load and thread event.
TEST_F(QuietSetupTest, QuietRunsMakeNoWindowAndLoadNoImageLibrary) {
  const DebuggedRun install = RunDebugged(L"\"" + installer_ + L"\" /q /D \"" + base_ + L"\"");
  ASSERT_TRUE(install.ended);
  const std::vector<const DebuggedProcess*> installers = install.Of(L"gcsetup.exe");
  ASSERT_EQ(installers.size(), 1u);
  EXPECT_EQ(installers[0]->exit_code, 0);
  ASSERT_TRUE(Exists(folder_ + L"\\unins000.exe"));

  const DebuggedRun uninstall = RunDebugged(L"\"" + folder_ + L"\\unins000.exe\" /q");
  ASSERT_TRUE(uninstall.ended);
  std::vector<const DebuggedProcess*> setups = uninstall.Of(L"unins000.exe");
  ASSERT_EQ(setups.size(), 2u) << "the uninstaller and its relocated copy";
  for (const DebuggedProcess* p : setups) EXPECT_EQ(p->exit_code, 0);
  EXPECT_FALSE(Exists(folder_));

  setups.push_back(installers[0]);
  for (const DebuggedProcess* p : setups) {
    // The debug events name the modules: the ones every window program imports are there.
    EXPECT_TRUE(p->modules.count(L"user32.dll")) << "no module names were seen";
    EXPECT_FALSE(p->modules.count(L"gdiplus.dll")) << "the image library was loaded";
    EXPECT_TRUE(p->frame_windows.empty())
        << Joined(std::vector<std::wstring>(p->frame_windows.begin(), p->frame_windows.end()));
  }
}

}  // namespace
