// The work context the install and uninstall workers run against: the settings chosen
// by the user or read from the package, the statistics values, and the ways to report
// back. The progress window is one holder; tests and console front ends are others.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/json.h"

// Private messages to the progress window.
constexpr UINT SETUP_MSG_DONE = 0x8401;      // wParam 0, lParam 0: the install has finished
constexpr UINT SETUP_MSG_PROGRESS = 0x8402;  // wParam 1, lParam percent 0..100
constexpr UINT SETUP_MSG_FAILED = 0x8403;    // wParam 1, lParam install error code

namespace gc {

// The statistics operation code (WorkContext::op); the values go on the wire.
enum UsageOp : int32_t {
  kOpNone = 0,       // no work started yet
  kOpInstall = 1,
  kOpUninstall = 2,
  kOpUpgrade = 3,    // an install over a registered previous installation
};

// One usage event for the statistics service (md5 is always empty).
struct UsageReport {
  int32_t op;
  int32_t v;
  int32_t c;
  int32_t l;
  int32_t e;
};

class WorkContext {
 public:
  virtual ~WorkContext() = default;

  // Replaces the status text; called from worker threads, must never wait on the window thread.
  virtual void SetTip(const std::wstring& text) = 0;
  // Posts SETUP_MSG_PROGRESS (1, percent) to window(); never waits.
  virtual void PostProgress(int percent);
  // Reports op, v, c, l and `errorCode` through usage_sender, synchronously on this thread.
  void ReportUsage(int errorCode);
  // The result transition at the end of an uninstall proper (on the window thread).
  virtual void FinishWork() = 0;
  // The install's completion: in quiet mode HandleWorkDone() runs on the calling worker;
  // otherwise SETUP_MSG_DONE goes to window() with a zero time-out.
  virtual void SignalDone();
  // Posts SETUP_MSG_FAILED (1, code) to window(); never waits.
  virtual void PostFailed(int code);
  // What the window does on SETUP_MSG_DONE; the quiet path calls it directly.
  virtual void HandleWorkDone() {}
  // Called by the uninstall on its thread right before its first shell call (the shortcuts):
  // a holder that has not yet prepared that thread for the shell does it here.
  virtual void BeforeShellSteps() {}
  // The progress window (null when the holder has none). Its messages are the ones
  // dispatched while the uninstall waits for its commands.
  virtual HWND window() const { return nullptr; }

  // Asks a running install to stop at its next safe point and undo what it created;
  // any thread may call it. The holder then awaits the worker (CHThread::Join).
  void RequestStop() { stop_requested_.store(true); }
  // True once RequestStop was called.
  bool StopRequested() const { return stop_requested_.load(); }

  // True for an installer's work; false for the uninstall proper (mode 0).
  bool IsInstaller() const { return mode != 0; }

  int32_t mode = 0;                // the package's mode: 0 uninstaller, any other installer
  bool desktop_option = true;      // make the desktop shortcuts
  bool taskbar_option = true;      // make and pin the Quick Launch shortcuts
  bool start_menu_option = true;   // make the start-menu folder and links
  bool quiet = false;              // no window at any time; completion runs on the worker
  bool delete_game_data = false;   // uninstall: also delete the game data folder
  bool uninstall_emulator = false; // uninstall: also run the emulator's uninstaller
  std::wstring install_folder;     // where the install goes (the product folder itself)
  std::wstring start_path;         // the installed program "立即体验" starts; set by the install
  UsageOp op = kOpNone;            // statistics: what the work is
  int32_t v = 0;                   // statistics: the previous installation's registered version
  int32_t c = 30001;               // statistics: the channel
  int32_t l = 2;                   // statistics: always 2
  JValue install_commands;         // copy of the configuration's "instrun"
  JValue configuration;            // copy of the package configuration
  // The setup file whose package the install reads; empty: the running program's file.
  std::wstring package_path;
  // Sends a usage report; the progress window sets the statistics sender, tests record.
  std::function<void(const UsageReport&)> usage_sender;
  // Optional: the report's work that does not depend on its content (the machine id).
  // The install runs it on a thread of its own while it unpacks, so that the report at
  // its end does not wait for it.
  std::function<void()> usage_warmup;

 private:
  std::atomic<bool> stop_requested_{false};
};

// Starts the "instrun" commands a finished install copied into `work`, each from the
// install folder, as the signed-in user.
void StartInstallCommands(const WorkContext& work);

// Why an install failed. The values are the quiet installer's exit codes, the failure
// window's message parameter and the statistics' error field: they never change.
enum class InstallError : int {
  kNone = 0,
  kBadPackage = 1,         // no readable package block
  kUnreadablePackage = 2,  // the installer could not read its own file
  kBadConfiguration = 3,   // the configuration in the package is not correct
  kIncompleteArchive = 5,  // the archive in the package is incomplete ("重新下载")
  kTempArchive = 6,        // no longer produced (the archive is read in place); text kept
  kArchiveUnopened = 7,    // the archive could not be opened
  kUnpackFailed = 8,       // unpacking, free space or folder rights; rolled back
  kFolderRefused = 9,      // quiet: the "/D" folder is refused; nothing written
};

// The number an install error leaves the process as.
constexpr int CodeOf(InstallError error) { return static_cast<int>(error); }

// The text shown for an install error code; empty for a code without one.
const wchar_t* InstallErrorText(int code);
// Every code that has a text, with its text (the failure window's table).
std::map<int, std::wstring> InstallErrorTexts();

}  // namespace gc

// The game center's data folder: "\Corvale\PintoraGameCenter" below the user's roaming
// application data when it exists there, otherwise below the all-users application data.
std::wstring GetGameDataFolder();
