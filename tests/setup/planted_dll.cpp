// A DLL someone dropped beside the installer under a system DLL's name (gdiplus.dll):
// when any process loads it, it creates %TEMP%\gc_planted.marker. It exports the one
// function the control program imports.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"gc_planted.marker";
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }
  return TRUE;
}

extern "C" __declspec(dllexport) int WINAPI GdiplusStartup(void*, void*, void*) { return 0; }
