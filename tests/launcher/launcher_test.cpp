// Runs the payload's zembraGC.exe from a scratch copy and watches its windows and exit codes.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/scoped_handle.h"

namespace {

// The window titles tell the channels apart: the tests expect this one for channel 30002, kSorvu
// for 30010, and kPintora for another value or none at all. FindOwnWindow compares whole titles,
// so a changed space here makes its lookups come back null.
constexpr wchar_t kQuellan[] = L"Quellan手游助手";
constexpr wchar_t kSorvu[] = L"Sorvu手游模拟器";
constexpr wchar_t kPintora[] = L"Pintora 手游助手";
constexpr wchar_t kProductKey[] = L"SOFTWARE\\Corvale\\PintoraGC";
constexpr int kNoChannel = 0;  // the "Channel" value is removed
constexpr int kStartTimeoutMs = 30000;

// Converts in two calls, first for the length and then for the text. The size is passed
// explicitly, so no terminating null is counted, and empty input gives length 0 and an empty
// string.
std::wstring Widen(const std::string& text) {
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (length > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

// The build tree is a Linux path; Wine shows the Linux root as drive Z:.
std::wstring PayloadFolder() {
  // With GC_BINARY_DIR set to /build the result is Z:\build\payload. SetUp asserts that the
  // variable exists before it calls this, so the empty fallback just keeps a null pointer out of
  // std::string.
  const char* binary = std::getenv("GC_BINARY_DIR");
  std::wstring path = L"Z:" + Widen(binary ? binary : "") + L"/payload";
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// Runs `done` with the test thread's messages pumped until it holds or `timeout_ms` passes.
bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  // A steady clock keeps the deadline right when the system time is changed during a test.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The order is pump, test, then deadline, so `done` is tested at least once even with a timeout
  // of 0. Pumping matters because TestWindow's windows belong to this thread and must answer
  // messages while other processes restack windows. A condition that stays false turns this into a
  // pumped sleep.
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A flat folder that is created and deleted with the object. Launchers started from it must have
// ended first, because a running exe and its loaded DLLs cannot be deleted.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id separates parallel test processes and the counter separates folders within
    // one process, so two fixtures never share a path.
    static int counter = 0;
    path_ = std::wstring(temp) + L"gc-launcher-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    wchar_t full[MAX_PATH];
    ::CreateDirectoryW(path_.c_str(), nullptr);
    // Stores the path in its full form, since the crash-reporter test later compares the exe path
    // character by character. If the call returns 0, the joined path stays.
    if (::GetFullPathNameW(path_.c_str(), MAX_PATH, full, nullptr)) path_ = full;
  }
  // Files() returns a finished list, so the deletions do not disturb the search. The folder has to
  // be empty before RemoveDirectoryW can take it away.
  ~ScratchFolder() {
    for (const std::wstring& name : Files()) ::DeleteFileW(File(name).c_str());
    ::RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
  // Returns bare names without the folder, and File() puts the path back on. Directories are left
  // out, which also drops the "." and ".." entries.
  std::vector<std::wstring> Files() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already delivered the first entry, so it is handled before the next one
    // is requested.
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
  }

 private:
  std::wstring path_;
};

// A started zembraGC.exe; ended by force if a test leaves it running.
class Launcher {
 public:
  // The path is quoted so that spaces in it do not split the first argument. The command sits in a
  // local string because CreateProcessW may write to that buffer.
  explicit Launcher(const std::wstring& exe) {
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // On failure process_ stays empty and pid_ stays 0, which started() reports. Tests check it
    // before they wait on the process.
    if (::CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &info)) {
      process_.reset(info.hProcess);
      ::CloseHandle(info.hThread);
      pid_ = info.dwProcessId;
    }
  }
  // A zero wait that times out means the process is still running. The second wait lets the
  // termination complete, so that the scratch folder's files are free when the fixture deletes
  // them.
  ~Launcher() {
    if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.get(), 99);
      ::WaitForSingleObject(process_.get(), 5000);
    }
  }
  bool started() const { return static_cast<bool>(process_); }
  DWORD pid() const { return pid_; }

  // The exit code, or -1 when the process still runs after `timeout_ms`.
  long WaitExit(int timeout_ms) {
    DWORD code = 0;
    // With a timeout of 0 this is a single poll, which lets callers use it inside their own
    // WaitFor conditions. Waiting on the handle avoids mistaking a real exit code for the "still
    // active" code.
    bool ended = WaitFor([&] { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }, timeout_ms);
    // A failed query also gives -1. An exit code of 0xFFFFFFFF would look the same, because long
    // has 32 bits on Windows.
    if (!ended || !::GetExitCodeProcess(process_.get(), &code)) return -1;
    return static_cast<long>(code);
  }

  // This process's top-level "CHWindow" window titled `title`, or null.
  HWND FindOwnWindow(const wchar_t* title) const {
    // Passing the previous match back in continues the search behind it, so several windows with
    // the same title are walked one by one. Hidden and minimised windows are found too.
    HWND hwnd = nullptr;
    while ((hwnd = ::FindWindowExW(nullptr, hwnd, L"CHWindow", title)) != nullptr) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(hwnd, &owner);
      // Both instances use the same class and titles, so the process id is what keeps the first
      // instance's window from being counted as the second's.
      if (owner == pid_) return hwnd;
    }
    return nullptr;
  }
  HWND WaitWindow(const wchar_t* title) const {
    HWND hwnd = nullptr;
    // The lambda stores its last result in `hwnd`, which is therefore null after a timeout. An
    // early exit of the process is not noticed here and costs the full wait.
    WaitFor([&] { return (hwnd = FindOwnWindow(title)) != nullptr; }, kStartTimeoutMs);
    return hwnd;
  }

 private:
  gc::ScopedKernelHandle process_;
  DWORD pid_ = 0;
};

// True when `upper` comes before `lower` in the top-level z-order.
bool IsAbove(HWND upper, HWND lower) {
  // Walks from the top of the z-order downwards, and whichever of the two windows comes first
  // decides. If neither is met, the answer is false.
  for (HWND hwnd = ::GetTopWindow(nullptr); hwnd; hwnd = ::GetWindow(hwnd, GW_HWNDNEXT)) {
    if (hwnd == upper) return true;
    if (hwnd == lower) return false;
  }
  return false;
}

LRESULT CALLBACK PlainWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

// A window of the test itself, to cover the launcher's window or the whole screen.
class TestWindow {
 public:
  // Must run on the thread that calls WaitFor, which then pumps this window's messages;
  // DestroyWindow also has to be called from the creating thread. When an earlier TestWindow has
  // already registered the class, the new registration fails and the existing class serves.
  TestWindow(DWORD style, const RECT& rect) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = PlainWindowProc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = L"GcLauncherTestWindow";
    ::RegisterClassW(&window_class);
    hwnd_ = ::CreateWindowExW(0, L"GcLauncherTestWindow", L"cover", style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(hwnd_);
  }
  ~TestWindow() { ::DestroyWindow(hwnd_); }
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// Gives each test its own copy of the program, while the "Channel" value in the current user's
// registry is shared by the whole session. Tests that set it must therefore not run at the same
// time. SetUp remembers the value and TearDown puts it back.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("GC_BINARY_DIR"), nullptr);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD size = sizeof(saved_channel_);
      // If the key or the value is absent, had_channel_ stays false and TearDown removes whatever
      // a test has set.
      had_channel_ = ::RegQueryValueExW(key, L"Channel", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(&saved_channel_), &size) == ERROR_SUCCESS;
      ::RegCloseKey(key);
    }
    scratch_ = std::make_unique<ScratchFolder>();
    const std::wstring payload = PayloadFolder();
    // crashpost.exe is not in this list, so the launcher runs without the reporter unless a test
    // adds a file of that name.
    for (const wchar_t* name : {L"zembraGC.exe", L"Vistrel.dll", L"KvLib.dll", L"Dovrel.dll", L"Hubview.dll",
                                L"res.data"}) {
      ASSERT_TRUE(::CopyFileW((payload + L"\\" + name).c_str(), scratch_->File(name).c_str(), FALSE))
          << "missing from the payload folder";
    }
  }

  void TearDown() override {
    SetChannel(had_channel_ ? static_cast<int>(saved_channel_) : kNoChannel);
    // The launchers are locals of the test bodies and have ended by now, so their files can be
    // deleted.
    scratch_.reset();
  }

  static void SetChannel(int channel) {
    HKEY key = nullptr;
    // Creates the key if it is missing and opens it otherwise. A failed ASSERT leaves just this
    // function, and the calling test continues.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    // The result of the deletion is ignored because the value may already be absent.
    if (channel == kNoChannel) {
      ::RegDeleteValueW(key, L"Channel");
    } else {
      DWORD value = static_cast<DWORD>(channel);
      ::RegSetValueExW(key, L"Channel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    ::RegCloseKey(key);
  }

  std::wstring Exe() const { return scratch_->File(L"zembraGC.exe"); }

  // Starts a second instance and expects it to end by itself with code 0, never showing a window.
  void RunSecondInstance() {
    Launcher second(Exe());
    ASSERT_TRUE(second.started());
    bool own_window = false;
    // Looks for all three titles, so a window titled for a different channel than the registered
    // one counts as well. The flag is sticky: a window that has gone again by the time the process
    // exits still fails the test.
    WaitFor(
        [&] {
          for (const wchar_t* title : {kQuellan, kSorvu, kPintora})
            own_window |= second.FindOwnWindow(title) != nullptr;
          return second.WaitExit(0) != -1;
        },
        kStartTimeoutMs);
    // A second instance that is still running after the timeout gives -1 and fails here, and the
    // destructor of `second` then ends it.
    EXPECT_EQ(second.WaitExit(0), 0);
    EXPECT_FALSE(own_window);
  }

  // Closes the first instance's window the way a user would and expects exit code 0.
  static void CloseAndExpectZero(Launcher& launcher, HWND window) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    // WM_CLOSE was posted, not sent, so the call above returned before the launcher handled it;
    // this wait covers the shutdown.
    EXPECT_EQ(launcher.WaitExit(kStartTimeoutMs), 0);
  }

  std::unique_ptr<ScratchFolder> scratch_;
  bool had_channel_ = false;
  DWORD saved_channel_ = 0;
};

TEST_F(LauncherTest, SecondStartRestoresTheMinimisedWindowTitledForTheChannel) {
  struct Case {
    const char* name;
    int channel;
    const wchar_t* title;
    // Differs from `channel` in the last case alone: the first window is titled for 30002, the
    // second start sees 30010, and so the minimised window is expected to stay as it is.
    int channel_at_second_start;
    bool restored;
  };
  const Case cases[] = {
      {"30002", 30002, kQuellan, 30002, true},
      {"30010", 30010, kSorvu, 30010, true},
      {"other channel", 30001, kPintora, 30001, true},
      {"no channel registered", kNoChannel, kPintora, kNoChannel, true},
      // The second start looks for the title of the channel registered now, not any game-center window.
      {"channel changed in between", 30002, kQuellan, 30010, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The channel has to be set before the start, because the window title is expected to follow
    // the value registered at that time.
    SetChannel(c.channel);
    Launcher first(Exe());
    ASSERT_TRUE(first.started());
    HWND window = first.WaitWindow(c.title);
    ASSERT_NE(window, nullptr);
    ::ShowWindow(window, SW_MINIMIZE);
    // Waits for the minimised state, since a restore could not be told from a window that never
    // was minimised.
    ASSERT_TRUE(WaitFor([&] { return ::IsIconic(window) != FALSE; }, 5000));

    SetChannel(c.channel_at_second_start);
    RunSecondInstance();
    if (c.restored) {
      // A minimised window still counts as visible for IsWindowVisible, so both conditions are
      // needed.
      EXPECT_TRUE(WaitFor([&] { return !::IsIconic(window) && ::IsWindowVisible(window); }, 5000));
    } else {
      // Nothing signals that a restore will not come, so the test gives it a second before
      // checking.
      WaitFor([] { return false; }, 1000);
      EXPECT_TRUE(::IsIconic(window));
    }
    // The first instance must be gone before the next case, whose own first start would otherwise
    // be a second one.
    CloseAndExpectZero(first, window);
  }
}

TEST_F(LauncherTest, SecondStartShowsAHiddenWindowAndBringsAVisibleOneForward) {
  SetChannel(30010);
  Launcher first(Exe());
  ASSERT_TRUE(first.started());
  HWND window = first.WaitWindow(kSorvu);
  ASSERT_NE(window, nullptr);

  ::ShowWindow(window, SW_HIDE);
  ASSERT_TRUE(WaitFor([&] { return !::IsWindowVisible(window); }, 5000));
  RunSecondInstance();
  EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(window) && !::IsIconic(window); }, 5000));

  // Taken before the cover goes up, to show at the end that bringing the window forward neither
  // moved nor resized it.
  RECT rect;
  ::GetWindowRect(window, &rect);
  // Covers just the launcher's window, as a window over the whole screen would block the
  // activation.
  TestWindow cover(WS_POPUP | WS_VISIBLE, rect);
  // Without this wait, the later check could pass on a window that was never covered.
  ASSERT_TRUE(WaitFor([&] { return IsAbove(cover.get(), window); }, 5000));
  RunSecondInstance();
  EXPECT_TRUE(WaitFor([&] { return IsAbove(window, cover.get()); }, 5000));
  // Brought forward by the topmost/not-topmost pair: it must not stay topmost.
  EXPECT_EQ(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT after;
  ::GetWindowRect(window, &after);
  EXPECT_TRUE(::EqualRect(&rect, &after));

  CloseAndExpectZero(first, window);
}

TEST_F(LauncherTest, FullScreenWindowBlocksTheActivation) {
  SetChannel(30002);
  Launcher first(Exe());
  ASSERT_TRUE(first.started());
  HWND window = first.WaitWindow(kQuellan);
  ASSERT_NE(window, nullptr);
  ::ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return ::IsIconic(window) != FALSE; }, 5000));

  {
    // The point (0, 0) lies on the primary monitor, whose full rectangle, taskbar area included,
    // becomes the size of the test window.
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    TestWindow full_screen(WS_POPUP | WS_VISIBLE, monitor.rcMonitor);
    // The block is tested with the full-screen window in the foreground, so the second start has
    // to wait for that.
    ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == full_screen.get(); }, 5000));
    RunSecondInstance();
    // The second instance has already exited with 0; the extra time would let a late restore show
    // up.
    WaitFor([] { return false; }, 1500);
    EXPECT_TRUE(::IsIconic(window));
  }
  // Without the full-screen window the same start restores it.
  RunSecondInstance();
  EXPECT_TRUE(WaitFor([&] { return !::IsIconic(window); }, 5000));
  CloseAndExpectZero(first, window);
}

TEST_F(LauncherTest, UnusableMainUiLibraryEndsAtOnceWithZero) {
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> damage;
  };
  // The cases share one scratch folder and build on each other: the first deletes the DLL, the
  // second puts a loadable library without the expected export in its place.
  const Case cases[] = {
      {"Hubview.dll missing", [](const ScratchFolder& s) { ::DeleteFileW(s.File(L"Hubview.dll").c_str()); }},
      {"Hubview.dll without CreateHubview",
       [](const ScratchFolder& s) {
         ::CopyFileW(s.File(L"KvLib.dll").c_str(), s.File(L"Hubview.dll").c_str(), FALSE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage(*scratch_);
    Launcher launcher(Exe());
    ASSERT_TRUE(launcher.started());
    bool window_seen = false;
    WaitFor(
        [&] {
          window_seen |= launcher.FindOwnWindow(kPintora) != nullptr;
          return launcher.WaitExit(0) != -1;
        },
        10000);
    EXPECT_EQ(launcher.WaitExit(0), 0);
    EXPECT_FALSE(window_seen);
  }
}

// The reporter's settings as the crash reporter recorded them: "argN" -> value.
std::map<std::string, std::string> ReadCrashpostSettings(const std::wstring& path) {
  // A missing file gives an empty map, which the caller's size check then reports. Write sharing
  // lets the file be opened while its writer still holds it.
  std::map<std::string, std::string> settings;
  gc::ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  if (!file) return settings;
  std::string text(65536, '\0');
  DWORD read = 0;
  ::ReadFile(file.get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr);
  // Cuts the buffer to the bytes read. A failed read leaves 0, so no lines are parsed.
  text.resize(read);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t eq = line.find('=');
    if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
    // Skips the CR LF pair. For "arg1=x\r\narg2=y" the starts are 0 and 8; the last line has no
    // line end, so `start` becomes 16, past the size of 14, and the loop stops.
    start = end + 2;
  }
  return settings;
}

// The reverse of Widen, with the same two calls. The last two arguments must be null for CP_UTF8.
std::string Utf8(const std::wstring& text) {
  int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                     nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  if (length > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr,
                          nullptr);
  return narrow;
}

TEST_F(LauncherTest, CrashReportingStartsOnlyWithTheReporterPresent) {
  SetChannel(30010);
  const std::wstring settings_path = scratch_->File(L"crashpost.ini");
  {
    SCOPED_TRACE("without crashpost.exe");
    Launcher launcher(Exe());
    HWND window = launcher.WaitWindow(kSorvu);
    ASSERT_NE(window, nullptr) << "the game center must start without the reporter";
    // Checked after the window is up, so the start-up phase in which the reporter's settings would
    // be written is over.
    EXPECT_EQ(::GetFileAttributesW(settings_path.c_str()), INVALID_FILE_ATTRIBUTES);
    CloseAndExpectZero(launcher, window);
  }
  {
    SCOPED_TRACE("with crashpost.exe");
    // The presence of the file name is what counts here, so a copied DLL can stand in for the
    // reporter.
    ASSERT_TRUE(::CopyFileW(scratch_->File(L"Dovrel.dll").c_str(), scratch_->File(L"crashpost.exe").c_str(),
                            FALSE));
    Launcher launcher(Exe());
    HWND window = launcher.WaitWindow(kSorvu);
    ASSERT_NE(window, nullptr);
    const std::string title = Utf8(kSorvu);
    const std::string expected[] = {
        title, title, Utf8(Exe()), "zembraGC.exe", "1", "0", "0", "8", "0", "1", "1", "1", "1",
        std::to_string(::GetSystemDefaultUILanguage()), "0",
    };
    std::map<std::string, std::string> settings = ReadCrashpostSettings(settings_path);
    // Must come before the loop, because operator[] adds an empty entry for each missing key and
    // would change the size.
    ASSERT_EQ(settings.size(), 15u);
    for (size_t i = 0; i < 15; ++i)
      EXPECT_EQ(settings["arg" + std::to_string(i + 1)], expected[i]) << "argument " << i + 1;
    CloseAndExpectZero(launcher, window);
  }
}

TEST_F(LauncherTest, MissingResourceDataStillStartsTheGameCenter) {
  SetChannel(kNoChannel);
  // Unlike Hubview.dll, this file is optional: its absence must neither stop the start nor change
  // the title.
  ASSERT_TRUE(::DeleteFileW(scratch_->File(L"res.data").c_str()));
  Launcher launcher(Exe());
  HWND window = launcher.WaitWindow(kPintora);
  ASSERT_NE(window, nullptr);
  CloseAndExpectZero(launcher, window);
}

}  // namespace
