// Holds a file the way the system holds an image it has mapped: a section of the file
// mapped as an executable image, with the file handle already closed. The file cannot be
// written or deleted, only renamed; no module list names it, so nobody can tell who holds it.
//   fault_image_mapper PATH   map PATH as an image, keep the view, sleep two minutes
#include <windows.h>

#include <shellapi.h>

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc < 2) return 2;
  HANDLE file = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  HANDLE section = ::CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
  ::CloseHandle(file);
  if (!section) return 3;
  void* view = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
  ::CloseHandle(section);
  if (!view) return 4;
  ::Sleep(120000);
  ::UnmapViewOfFile(view);
  return 0;
}
