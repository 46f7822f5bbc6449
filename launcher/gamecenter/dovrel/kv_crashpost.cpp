#include "launcher/gamecenter/dovrel/kv_crashpost.h"

#include <windows.h>

#include <string>

#include "base/scoped_handle.h"

namespace {

std::wstring g_settings_path;
std::wstring g_reporter_path;

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                     nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string narrow(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr,
                        nullptr);
  return narrow;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

LONG WINAPI StartReporter(EXCEPTION_POINTERS*) {
  // Runs in a crashing process: only start the reporter and let the system go on.
  std::wstring command = L"\"" + g_reporter_path + L"\" /pid " + std::to_wstring(::GetCurrentProcessId()) +
                         L" /settings \"" + g_settings_path + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (::CreateProcessW(g_reporter_path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
    ::WaitForSingleObject(process.hProcess, 30000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void KvCrashpost::InitCrashpost(const wchar_t* product, const wchar_t* display_name, const wchar_t* exe_path,
                                const wchar_t* exe_name, uint16_t upload, uint16_t silent, uint16_t restart,
                                uint32_t dump_type, uint32_t max_dumps, uint16_t with_log,
                                int32_t with_screenshot, int32_t with_system_info, int32_t with_modules,
                                uint32_t language, uint32_t reserved) {
  auto text = [](const wchar_t* s) { return ToUtf8(s ? s : L""); };
  const std::string values[] = {
      text(product), text(display_name), text(exe_path), text(exe_name),
      std::to_string(upload), std::to_string(silent), std::to_string(restart),
      std::to_string(dump_type), std::to_string(max_dumps), std::to_string(with_log),
      std::to_string(with_screenshot), std::to_string(with_system_info), std::to_string(with_modules),
      std::to_string(language), std::to_string(reserved),
  };
  std::string settings = "[crashpost]\r\n";
  int index = 1;
  for (const std::string& value : values) settings += "arg" + std::to_string(index++) + "=" + value + "\r\n";

  std::wstring folder = FolderOf(exe_path ? exe_path : L"");
  g_settings_path = folder + L"\\crashpost.ini";
  g_reporter_path = folder + L"\\crashpost.exe";
  gc::ScopedFile file(::CreateFileW(g_settings_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) {
    DWORD written = 0;
    ::WriteFile(file.get(), settings.data(), static_cast<DWORD>(settings.size()), &written, nullptr);
  }
  ::SetUnhandledExceptionFilter(&StartReporter);
}
