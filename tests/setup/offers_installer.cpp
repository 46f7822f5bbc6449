// The recommended installer of the offer tests: run with /q it writes its command line
// to %TEMP%\gc_offer_installer.ran, so a test sees that (and how) it was started.
#include <windows.h>

#include <string>

int main() {
  const std::wstring command = ::GetCommandLineW();
  if (command.find(L"/q") == std::wstring::npos) return 2;
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"gc_offer_installer.ran";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  ::WriteFile(file, command.data(), static_cast<DWORD>(command.size() * sizeof(wchar_t)), &written, nullptr);
  ::CloseHandle(file);
  return 0;
}
