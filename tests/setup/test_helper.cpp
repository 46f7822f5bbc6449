// A stand-in program for the setup tests: the packed program image, the installed
// launcher, a command the install and uninstall start, and a process holding its file.
//   mark NAME  wait half a second, then create %TEMP%\NAME (shows the caller waited)
//   lock       keep the own executable open without write sharing, then sleep
//   sleep      sleep two minutes
//   /u...      (an emulator's uninstaller) write the argument to %TEMP%\gc_emulator_uninstall.marker
#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"mark" && argc > 2) {
    ::Sleep(500);
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + argv[2];
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    ::CloseHandle(file);
    return 0;
  }
  if (mode.compare(0, 2, L"/u") == 0) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"gc_emulator_uninstall.marker";
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::string text(mode.begin(), mode.end());  // the switches are ASCII
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    return 0;
  }
  if (mode == L"lock") {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    HANDLE file = ::CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ::Sleep(120000);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    return 0;
  }
  if (mode == L"sleep") ::Sleep(120000);
  return 0;
}
