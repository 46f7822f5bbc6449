// Holds a file the way a program holds a DLL it uses: loaded as a module and open without
// write sharing, so an installer can only replace it after ending this process. Its own
// name differs from the file's, so only the module list can tell who holds it.
//   module_holder PATH   load PATH, keep it open, sleep two minutes
#include <windows.h>

#include <shellapi.h>

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc < 2) return 2;
  HMODULE module = ::LoadLibraryExW(argv[1], nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!module) return 1;
  HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ::Sleep(120000);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  ::FreeLibrary(module);
  return 0;
}
