// Child processes of the tests: held so that they end with their scope (a failed assertion
// that leaves a test early does not leave its process running into the next test), and
// found by their windows.
#pragma once

#include <windows.h>

#include <string>

#include "base/scoped_handle.h"

namespace testcommon {

// Ends the process if it still runs (waiting up to 5 s for it) and closes its handle.
struct RunningProcessPolicy {
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE process) {
    if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process, 0);
      ::WaitForSingleObject(process, 5000);
    }
    ::CloseHandle(process);
  }
};
using ScopedProcess = gc::ScopedHandle<RunningProcessPolicy>;

// Starts a command line; an empty holder when it cannot start.
inline ScopedProcess StartProcess(const std::wstring& line) {
  std::wstring copy = line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, &copy[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return ScopedProcess();
  ::CloseHandle(info.hThread);
  return ScopedProcess(info.hProcess);
}

namespace detail {
struct WindowSearch {
  DWORD pid;
  HWND found;
};
inline BOOL CALLBACK FindVisibleOf(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->pid || !::IsWindowVisible(hwnd)) return TRUE;
  search->found = hwnd;
  return FALSE;
}
}  // namespace detail

// A visible top-level window of process `pid`, or null.
inline HWND FindVisibleWindow(DWORD pid) {
  detail::WindowSearch search{pid, nullptr};
  ::EnumWindows(detail::FindVisibleOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace testcommon
