#include "base/shell_ops.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "base/system_info.h"
#include "base/text.h"

namespace {

// No confirmation, silent, no error UI; never FOF_ALLOWUNDO.
constexpr FILEOP_FLAGS kSilentFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;  // 0x0414

// The shell takes lists: each path is followed by an extra NUL.
std::vector<wchar_t> PathList(const std::wstring& path) {
  std::vector<wchar_t> list(path.begin(), path.end());
  list.push_back(L'\0');
  list.push_back(L'\0');
  return list;
}

bool ShellFileOp(UINT func, const std::wstring& from, const std::wstring* to) {
  std::vector<wchar_t> from_list = PathList(from);
  std::vector<wchar_t> to_list;
  SHFILEOPSTRUCTW op{};
  op.wFunc = func;
  op.pFrom = from_list.data();
  if (to) {
    to_list = PathList(*to);
    op.pTo = to_list.data();
  }
  op.fFlags = kSilentFlags;
  return ::SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

}  // namespace

bool CopyPath(const std::wstring& destination, const std::wstring& source) {
  return ShellFileOp(FO_COPY, source, &destination);
}

bool MovePath(const std::wstring& destination, const std::wstring& source) {
  return ShellFileOp(FO_MOVE, source, &destination);
}

bool DeletePath(const std::wstring& path) {
  if (path.empty() || !FileExists(path)) return false;
  return ShellFileOp(FO_DELETE, path, nullptr);
}

bool DeleteFolderTree(const std::wstring& path) {
  std::wstring trimmed = gc::TrimWhiteSpace(path);
  if (trimmed.size() <= 3) return false;
  // "C:\\" or "C:/\" are drive roots too, though longer than three characters.
  size_t end = trimmed.find_last_not_of(L"\\/");
  if (end == std::wstring::npos || end + 1 <= 2) return false;
  return ShellFileOp(FO_DELETE, path, nullptr);
}

bool BrowseForFolder(HWND owner, std::wstring& path) {
  path.clear();
  // The new dialog style needs COM on this thread.
  HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = L"";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;  // 0x59
  PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&info);
  if (item) {
    wchar_t buffer[MAX_PATH * 2] = {};
    if (::SHGetPathFromIDListW(item, buffer)) path = buffer;
    ::CoTaskMemFree(item);
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return !path.empty();
}

namespace gc {

void SplitCommandLine(const std::wstring& commandLine, std::wstring& program, std::wstring& parameters) {
  std::wstring line = TrimWhiteSpace(commandLine);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == L'"') quoted = !quoted;
    if (line[i] == L' ' && !quoted) {
      program = line.substr(0, i);
      parameters = line.substr(i + 1);
      return;
    }
  }
  program = line;
  parameters.clear();
}

bool StartWithParentProcess(DWORD parent_id, const std::wstring& program,
                            const std::wstring& parameters, const std::wstring& folder, int show,
                            DWORD* process_id) {
  if (parent_id == 0 || program.empty()) return false;
  ScopedKernelHandle parent(::OpenProcess(PROCESS_CREATE_PROCESS, FALSE, parent_id));
  if (!parent.get()) return false;

  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
  HANDLE parent_handle = parent.get();
  bool started = false;
  if (::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS,
                                  &parent_handle, sizeof parent_handle, nullptr, nullptr)) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = static_cast<WORD>(show);
    // Without the list the child would be ours: elevated, whatever the parent attribute says.
    startup.lpAttributeList = attributes;
    // CreateProcess may write into the command line.
    std::wstring line = L"\"" + program + L"\"";
    if (!parameters.empty()) line += L' ' + parameters;
    std::vector<wchar_t> command(line.begin(), line.end());
    command.push_back(L'\0');
    ScopedProcessInfo info;
    started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                               EXTENDED_STARTUPINFO_PRESENT, nullptr,
                               folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo,
                               info.put()) != FALSE;
    if (started && process_id) *process_id = info.id();
  }
  ::DeleteProcThreadAttributeList(attributes);
  return started;
}

bool LaunchProcess(const std::wstring& program, const std::wstring& line, ScopedProcessInfo* process,
                   const LaunchOptions& options) {
  std::wstring writable = line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (options.show >= 0) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(options.show);
  }
  ScopedProcessInfo started;
  if (!::CreateProcessW(program.c_str(), &writable[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        started.put()))
    return false;
  if (process) *process = std::move(started);
  return true;
}

}  // namespace gc

bool StartAsShellUser(const std::wstring& program, const std::wstring& parameters,
                      const std::wstring& folder, int show) {
  if (program.empty()) return false;
  DWORD shell_id = 0;
  if (HWND shell = ::GetShellWindow()) ::GetWindowThreadProcessId(shell, &shell_id);
  if (shell_id != 0 && shell_id != ::GetCurrentProcessId() &&
      gc::StartWithParentProcess(shell_id, program, parameters, folder, show, nullptr)) {
    return true;
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;  // failures are results, never dialogs
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = show;
  return ::ShellExecuteExW(&info) != FALSE;
}

bool RunElevatedAndWait(const std::wstring& commandLine) {
  std::wstring program, parameters;
  gc::SplitCommandLine(commandLine, program, parameters);
  // The shell is handed the bare path: a quoted file name is not found everywhere.
  if (program.size() >= 2 && program.front() == L'"' && program.back() == L'"')
    program = program.substr(1, program.size() - 2);
  if (program.empty()) return false;

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;  // failures are results, never dialogs
  info.lpVerb = IsNt6OrLater() ? L"runas" : L"open";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = L"";
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return false;
  if (info.hProcess) {
    gc::ScopedKernelHandle process(info.hProcess);
    ::WaitForSingleObject(process.get(), INFINITE);
  }
  return true;
}
