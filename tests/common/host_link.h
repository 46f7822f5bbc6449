// Symbolic links made on the host for tests under Wine. Wine cannot make a junction
// (FSCTL_SET_REPARSE_POINT answers ERROR_NOT_SUPPORTED), but shows a host symbolic link
// as a reparse point by name and follows it when opened, which is what a junction does to
// a program that does not check.
#pragma once

#include <windows.h>

#include <string>

namespace gc::test {

// The host path of a Windows path (Wine's own export); empty outside Wine.
inline std::string HostPath(const std::wstring& path) {
  using Fn = char*(CDECL*)(const wchar_t*);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto to_host = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (!to_host) return "";
  char* host = to_host(path.c_str());
  if (!host) return "";
  std::string result = host;
  ::HeapFree(::GetProcessHeap(), 0, host);
  return result;
}

// Starts a host program (a Windows path on Wine's Z: drive) with a command line split by
// the Windows rules; true when it could be started.
inline bool RunHostProgram(const wchar_t* program, std::wstring line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  ::WaitForSingleObject(info.hProcess, 5000);  // Wine may answer at once; callers look for the result
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return true;
}

inline std::wstring Quoted(const std::string& host) { return L"\"" + std::wstring(host.begin(), host.end()) + L"\""; }

// Removes a host symbolic link itself (never what it points to).
inline bool RemoveHostLink(const std::wstring& link) {
  const std::string host = HostPath(link);
  if (host.empty() || !RunHostProgram(L"Z:\\bin\\rm", L"/bin/rm -f " + Quoted(host))) return false;
  for (int i = 0; i < 100; ++i) {
    if (::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    ::Sleep(50);
  }
  return false;
}

// Makes `link` a host symbolic link to `target` with /bin/ln (Wine starts host programs).
inline bool MakeHostLink(const std::wstring& link, const std::wstring& target) {
  const std::string host_link = HostPath(link), host_target = HostPath(target);
  if (host_link.empty() || host_target.empty()) return false;
  if (!RunHostProgram(L"Z:\\bin\\ln", L"/bin/ln -s " + Quoted(host_target) + L" " + Quoted(host_link))) return false;
  // Wine does not wait for host programs: the link shows up a moment later.
  for (int i = 0; i < 100; ++i) {
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    ::Sleep(50);
  }
  return false;
}

}  // namespace gc::test
