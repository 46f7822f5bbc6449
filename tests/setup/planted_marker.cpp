// Stands for a program someone else left where the setup program might start it: when
// started, whatever its name and arguments, it creates %TEMP%\gc_planted.marker.
#include <windows.h>

#include <string>

int main() {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring path = std::wstring(temp) + L"gc_planted.marker";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  return 0;
}
