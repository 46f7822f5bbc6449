#include "setup/process_helpers.h"

#include <windows.h>
#include <tlhelp32.h>

#include "base/scoped_handle.h"

namespace gc {

std::wstring FileNamePart(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

namespace {

bool SameText(const std::wstring& a, const wchar_t* b) { return ::lstrcmpiW(a.c_str(), b) == 0; }

}  // namespace
}  // namespace gc

bool FindProcessUsingFile(const std::wstring& path, std::wstring& processName) {
  std::wstring file = gc::FileNamePart(path);
  if (file.empty()) return false;
  gc::ScopedFile processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!processes) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(processes.get(), &entry); more; more = ::Process32NextW(processes.get(), &entry)) {
    if (gc::SameText(file, entry.szExeFile)) {
      processName = path;
      return true;
    }
    gc::ScopedFile modules(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, entry.th32ProcessID));
    if (!modules) continue;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL m = ::Module32FirstW(modules.get(), &module); m; m = ::Module32NextW(modules.get(), &module)) {
      if (gc::SameText(path, module.szExePath)) {
        processName = entry.szExeFile;
        return true;
      }
    }
  }
  return false;
}

void KillProcessesByName(const std::wstring& name) {
  std::wstring file = gc::FileNamePart(name);
  if (file.empty()) return;
  gc::ScopedFile processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!processes) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(processes.get(), &entry); more; more = ::Process32NextW(processes.get(), &entry)) {
    if (!gc::SameText(file, entry.szExeFile)) continue;
    gc::ScopedKernelHandle process(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID));
    if (process) ::TerminateProcess(process.get(), 0);
  }
}
