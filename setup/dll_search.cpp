#include "setup/dll_search.h"

#include <windows.h>
#include <delayimp.h>

#include <string>

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

bool g_search_restricted = false;

// Every DLL outside the known-DLL list is delay-loaded (see setup/CMakeLists.txt); this
// hook makes each of those loads come from System32 whatever the search order is.
FARPROC WINAPI LoadFromSystem32(unsigned notify, PDelayLoadInfo info) {
  if (notify != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  std::wstring name;
  for (const char* p = info->szDll; *p; ++p) name += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  if (g_search_restricted)  // by name, so the manifest's side-by-side choice (common controls v6) holds
    return reinterpret_cast<FARPROC>(::LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  wchar_t system[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path = std::wstring(system, length) + L"\\" + name;
  return reinterpret_cast<FARPROC>(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

}  // namespace

extern "C" PfnDliHook __pfnDliNotifyHook2 = LoadFromSystem32;

namespace gc {

bool RestrictDllSearchToSystem32() {
  // Looked up by name: kernel32 of an unpatched Windows 7 lacks it, and a static import
  // would keep the program from starting there.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto set_default = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                  reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                            : nullptr;
  if (set_default && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    g_search_restricted = true;
    return true;
  }
  ::SetDllDirectoryW(L"");  // at least drop the current folder from the search
  return false;
}

}  // namespace gc
