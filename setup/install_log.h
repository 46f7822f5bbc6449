// The setup log that administrators ask for with "/log" or "/log=<file>": UTF-8 lines,
// each with the local time and the process id, appended so that a relaunched copy (the
// elevated or relocated program) continues the same file. Without the switch nothing is
// opened and every call returns at once. Safe from any thread. Never give it proxy
// settings or credentials.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace gc {

// Opens the log the arguments ask for (the default file is the temporary folder's
// gcsetup-<date>-<time>.log) and writes the program and its command line. False when
// no log was asked for or the file cannot be opened (the program goes on without).
bool StartInstallLog(const std::vector<std::wstring>& arguments);

// Whether a log is being written, and its file.
bool InstallLogEnabled();
const std::wstring& InstallLogPath();

// One line (printf-style format).
void LogLine(const wchar_t* format, ...);

// A failure with its Win32 error code and the system's text for it.
void LogError(const std::wstring& what, DWORD error);

// The last line of a process: its exit code. Used right before the process ends.
void LogExit(int code, const wchar_t* why);

// Logs a phase's start and, when it goes out of scope, its end with the milliseconds it
// took.
class LogPhase {
 public:
  explicit LogPhase(const wchar_t* name);
  ~LogPhase();
  LogPhase(const LogPhase&) = delete;
  LogPhase& operator=(const LogPhase&) = delete;

 private:
  const wchar_t* name_;
  ULONGLONG start_;
};

}  // namespace gc
