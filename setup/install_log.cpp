#include "setup/install_log.h"

#include <cstdarg>
#include <cstdio>

#include "base/file_util.h"
#include "base/shell_folders.h"
#include "base/scoped_handle.h"
#include "base/text.h"
#include "base/thread.h"
#include "setup/log_switch.h"

namespace gc {
namespace {

struct LogState {
  CHLock lock;
  ScopedFile file;
  std::wstring path;
};

LogState& State() {
  static LogState* state = new LogState();  // outlives every thread that may still log
  return *state;
}

// Keeps the caller's last-error code: a failure is often logged before it is examined.
class KeepLastError {
 public:
  KeepLastError() : error_(::GetLastError()) {}
  ~KeepLastError() { ::SetLastError(error_); }

 private:
  DWORD error_;
};

void WriteRaw(const std::wstring& text) {
  KeepLastError keep;
  LogState& state = State();
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  wchar_t stamp[64];
  std::swprintf(stamp, 64, L"%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds, ::GetCurrentProcessId());
  TextPool pool;
  std::string line = ToNarrow((stamp + text + L"\r\n").c_str(), pool);
  AutoLock hold(state.lock);
  if (!state.file) return;
  DWORD written = 0;
  // Opened for appending only: each line lands whole at the end, whichever process writes.
  ::WriteFile(state.file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

bool StartInstallLog(const std::vector<std::wstring>& arguments) {
  const LogSwitch request = FindLogSwitch(arguments);
  if (!request.enabled) return false;
  LogState& state = State();
  std::wstring path = request.path;
  if (path.empty()) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    path = GetTempFolder();
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path += DefaultLogName(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  }
  // A relaunched copy may start in another folder: it gets the full path.
  wchar_t full[MAX_PATH * 2];
  const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  if (length > 0 && length < MAX_PATH * 2) path.assign(full, length);
  {
    AutoLock hold(state.lock);
    state.file.reset(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!state.file) return false;
    state.path = path;
  }
  std::wstring line = L"gcsetup started: " + GetModulePath() + L"; arguments:";
  for (size_t i = 1; i < arguments.size(); ++i) line += L" \"" + arguments[i] + L"\"";
  WriteRaw(line);
  return true;
}

bool InstallLogEnabled() {
  LogState& state = State();
  AutoLock hold(state.lock);
  return static_cast<bool>(state.file);
}

const std::wstring& InstallLogPath() { return State().path; }

void LogLine(const wchar_t* format, ...) {
  KeepLastError keep;
  if (!InstallLogEnabled()) return;
  wchar_t buffer[2048];
  va_list args;
  va_start(args, format);
  int n = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
  va_end(args);
  if (n < 0) buffer[sizeof buffer / sizeof buffer[0] - 1] = L'\0';  // cut, not dropped
  WriteRaw(buffer);
}

void LogError(const std::wstring& what, DWORD error) {
  if (!InstallLogEnabled()) return;
  KeepLastError keep;
  wchar_t* text = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text ? text : L"";
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  WriteRaw(L"FAILED: " + what + L": Win32 error " + std::to_wstring(error) +
           (message.empty() ? L"" : L" (" + message + L")"));
}

void LogExit(int code, const wchar_t* why) { LogLine(L"exit code %d (%ls)", code, why); }

LogPhase::LogPhase(const wchar_t* name) : name_(name), start_(::GetTickCount64()) {
  LogLine(L"phase %ls: started", name_);
}

LogPhase::~LogPhase() {
  LogLine(L"phase %ls: ended after %llu ms", name_, static_cast<unsigned long long>(::GetTickCount64() - start_));
}

}  // namespace gc
