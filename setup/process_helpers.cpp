#include "setup/process_helpers.h"

#include "base/text.h"

#include <windows.h>
#include <tlhelp32.h>

#include "base/scoped_handle.h"
#include "setup/uninstall_record.h"

namespace gc {

std::wstring FileNamePart(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

namespace {

bool SameText(const std::wstring& a, const wchar_t* b) { return ::lstrcmpiW(a.c_str(), b) == 0; }

std::wstring Upper(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

std::wstring ImageOf(HANDLE process) {
  wchar_t buffer[1024];
  DWORD length = 1024;
  if (!::QueryFullProcessImageNameW(process, 0, buffer, &length)) return std::wstring();
  return std::wstring(buffer, length);
}

std::wstring ImageOfId(DWORD id) {
  ScopedKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  return process ? ImageOf(process.get()) : std::wstring();
}

}  // namespace

bool EndProcess(const ProcessImage& target) {
  if (target.id == 0 || target.image.empty()) return false;
  ScopedKernelHandle process(
      ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, target.id));
  if (!process) return false;
  // Checked on the open handle: the id cannot be handed to another process while it is held.
  if (!IsSameFolder(CanonicalPath(ImageOf(process.get())), CanonicalPath(target.image))) return false;
  return ::TerminateProcess(process.get(), 0) != FALSE;
}

bool EndProcesses(const std::vector<ProcessImage>& processes, unsigned long wait_ms) {
  bool any = false;
  for (const ProcessImage& process : processes) {
    ScopedKernelHandle handle(::OpenProcess(SYNCHRONIZE, FALSE, process.id));
    if (!EndProcess(process)) continue;
    any = true;
    if (handle) ::WaitForSingleObject(handle.get(), wait_ms);
  }
  return any;
}

void ProcessTable::Refresh() {
  processes_.clear();
  by_exe_.clear();
  by_module_.clear();
  modules_of_.clear();
  modules_read_ = false;
  by_canonical_.clear();
  canonical_modules_read_ = false;
  ScopedFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    by_exe_.emplace(Upper(entry.szExeFile), processes_.size());
    std::wstring image = ImageOfId(entry.th32ProcessID);
    std::wstring canonical = CanonicalPath(image);
    processes_.push_back({entry.th32ProcessID, entry.szExeFile, std::move(image), std::move(canonical)});
  }
}

void ProcessTable::ReadModules() {
  modules_read_ = true;
  for (size_t i = 0; i < processes_.size(); ++i) {
    ScopedFile modules(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processes_[i].id));
    if (!modules) continue;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL m = ::Module32FirstW(modules.get(), &module); m; m = ::Module32NextW(modules.get(), &module)) {
      by_module_.emplace(Upper(module.szExePath), i);
      modules_of_.emplace(i, module.szExePath);
    }
  }
}

bool ProcessTable::FindUsing(const std::wstring& path, std::wstring& processName) {
  const std::wstring file = FileNamePart(path);
  if (file.empty()) return false;
  const size_t none = processes_.size();
  auto exe = by_exe_.find(Upper(file));
  size_t by_name = exe == by_exe_.end() ? none : exe->second;
  // Module paths are full paths: a bare name can only match an executable's name.
  size_t by_module = none;
  if (file.size() != path.size()) {
    if (!modules_read_) ReadModules();
    auto module = by_module_.find(Upper(path));
    if (module != by_module_.end()) by_module = module->second;
  }
  // The walk checks each process's own name before its modules, in snapshot order.
  if (by_name == none && by_module == none) return false;
  processName = by_name <= by_module ? path : processes_[by_module].exe;
  return true;
}

bool ProcessTable::ImageInside(const Process& process, const std::vector<std::wstring>& folders) const {
  if (process.canonical_image.empty()) return false;
  for (const std::wstring& folder : folders)
    if (IsInsideFolder(process.canonical_image, folder)) return true;
  return false;
}

std::vector<ProcessImage> ProcessTable::HoldersInside(const std::wstring& path,
                                                      const std::vector<std::wstring>& folders) {
  std::vector<ProcessImage> holders;
  const std::wstring file = CanonicalPath(path);
  if (file.empty()) return holders;
  // Only a process whose own image lies inside may be ended: with none, nobody is asked
  // about its modules.
  bool any_inside = false;
  for (const Process& process : processes_) any_inside = any_inside || ImageInside(process, folders);
  if (!any_inside) return holders;
  if (!canonical_modules_read_) {
    canonical_modules_read_ = true;
    if (!modules_read_) ReadModules();
    for (size_t i = 0; i < processes_.size(); ++i) {
      if (!processes_[i].canonical_image.empty()) by_canonical_.emplace(Upper(processes_[i].canonical_image), i);
      auto range = modules_of_.equal_range(i);
      for (auto it = range.first; it != range.second; ++it) {
        const std::wstring module = CanonicalPath(it->second);
        if (!module.empty() && !IsSameFolder(module, processes_[i].canonical_image)) by_canonical_.emplace(Upper(module), i);
      }
    }
  }
  std::vector<bool> taken(processes_.size(), false);
  auto range = by_canonical_.equal_range(Upper(file));
  for (auto it = range.first; it != range.second; ++it) taken[it->second] = true;
  for (size_t i = 0; i < processes_.size(); ++i)
    if (taken[i] && ImageInside(processes_[i], folders)) holders.push_back({processes_[i].id, processes_[i].image});
  return holders;
}

std::vector<ProcessImage> ProcessTable::NamedInside(const std::wstring& name,
                                                    const std::vector<std::wstring>& folders) {
  std::vector<ProcessImage> found;
  const std::wstring file = Upper(FileNamePart(name));
  if (file.empty()) return found;
  for (const Process& process : processes_)
    if (Upper(process.exe) == file && ImageInside(process, folders)) found.push_back({process.id, process.image});
  return found;
}

}  // namespace gc

bool FindProcessUsingFile(const std::wstring& path, std::wstring& processName) {
  return gc::ProcessTable().FindUsing(path, processName);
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
