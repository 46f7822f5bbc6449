// The work context the install and uninstall workers run against: the settings chosen
// by the user or read from the package, the statistics values, and the ways to report
// back. The progress window is one holder; tests and console front ends are others.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/json.h"

// Private messages to the progress window.
constexpr UINT SETUP_MSG_DONE = 0x8401;      // wParam 0, lParam 0: the install has finished
constexpr UINT SETUP_MSG_PROGRESS = 0x8402;  // wParam 1, lParam percent 0..100
constexpr UINT SETUP_MSG_FAILED = 0x8403;    // wParam 1, lParam install error code

namespace gc {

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
  // The progress window (null when the holder has none). Its messages are the ones
  // dispatched while the uninstall waits for its commands.
  virtual HWND window() const { return nullptr; }

  // Asks a running install to stop at its next safe point and undo what it created;
  // any thread may call it. The holder then awaits the worker (CHThread::Join).
  void RequestStop() { stop_requested_.store(true); }
  // True once RequestStop was called.
  bool StopRequested() const { return stop_requested_.load(); }

  int32_t mode = 0;
  bool desktop_option = true;
  bool taskbar_option = true;
  bool start_menu_option = true;
  bool quiet = false;
  bool delete_game_data = false;
  bool uninstall_emulator = false;
  std::wstring install_folder;
  std::wstring start_path;
  int32_t op = 0;
  int32_t v = 0;
  int32_t c = 30001;
  int32_t l = 2;
  JValue install_commands;  // copy of the configuration's "instrun"
  JValue configuration;     // copy of the package configuration
  // The setup file whose package the install reads; empty: the running program's file.
  std::wstring package_path;
  // Sends a usage report; the progress window sets the statistics sender, tests record.
  std::function<void(const UsageReport&)> usage_sender;

 private:
  std::atomic<bool> stop_requested_{false};
};

// The text shown for an install error code; empty for a code without one.
const wchar_t* InstallErrorText(int code);

}  // namespace gc

// The game center's data folder: "\Corvale\PintoraGameCenter" below the user's roaming
// application data when it exists there, otherwise below the all-users application data.
std::wstring GetGameDataFolder();
