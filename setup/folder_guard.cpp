#include "setup/folder_guard.h"

#include <windows.h>
#include <shlobj.h>

#include "base/shell_folders.h"
#include "setup/uninstall_record.h"

namespace gc {
namespace {

bool IsLink(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void AddCanonical(std::vector<std::wstring>* folders, const std::wstring& path) {
  if (path.empty()) return;
  std::wstring canonical = CanonicalPath(path);
  if (!canonical.empty()) folders->push_back(canonical);
  std::wstring long_form = CanonicalPath(LongPathForm(path));
  if (!long_form.empty() && long_form != canonical) folders->push_back(long_form);
}

}  // namespace

std::wstring LongPathForm(const std::wstring& path) {
  wchar_t buffer[1024];
  DWORD length = ::GetLongPathNameW(path.c_str(), buffer, 1024);
  if (length == 0 || length >= 1024) return path;
  return std::wstring(buffer, length);
}

std::vector<std::wstring> ProtectedFolders() {
  static const int kFolders[] = {
      CSIDL_WINDOWS,          CSIDL_SYSTEM,           CSIDL_SYSTEMX86,
      CSIDL_PROGRAM_FILES,    CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
      CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_COMMON_APPDATA, CSIDL_PROFILE,
      CSIDL_APPDATA,          CSIDL_LOCAL_APPDATA,    CSIDL_DESKTOPDIRECTORY,
      CSIDL_PERSONAL,         CSIDL_STARTMENU,        CSIDL_PROGRAMS,
      CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_DOCUMENTS, CSIDL_COMMON_STARTMENU,
      CSIDL_COMMON_PROGRAMS,
  };
  std::vector<std::wstring> folders;
  for (int csidl : kFolders) AddCanonical(&folders, GetSpecialFolder(csidl, false));
  // A 32-bit process is shown the x86 Program Files; the native one is named here.
  for (const wchar_t* name : {L"ProgramW6432", L"CommonProgramW6432", L"ProgramData", L"PUBLIC"}) {
    wchar_t value[MAX_PATH];
    DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    if (length > 0 && length < MAX_PATH) AddCanonical(&folders, value);
  }
  // The profiles folder is the profile's parent.
  const std::wstring profile = CanonicalPath(GetSpecialFolder(CSIDL_PROFILE, false));
  const size_t slash = profile.find_last_of(L'\\');
  if (!profile.empty() && slash != std::wstring::npos && slash > 2) AddCanonical(&folders, profile.substr(0, slash));
  std::wstring temp = GetTempFolder();
  AddCanonical(&folders, temp);
  return folders;
}

std::vector<std::wstring> RefusedBaseFolders() {
  std::vector<std::wstring> folders;
  for (int csidl : {CSIDL_WINDOWS, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86})
    AddCanonical(&folders, GetSpecialFolder(csidl, false));
  wchar_t value[MAX_PATH];
  DWORD length = ::GetEnvironmentVariableW(L"ProgramW6432", value, MAX_PATH);
  if (length > 0 && length < MAX_PATH) AddCanonical(&folders, value);
  return folders;
}

bool PassesThroughLink(const std::wstring& top, const std::wstring& path) {
  if (IsLink(top)) return true;
  for (size_t at = top.size() + 1; at < path.size(); ++at) {
    if (path[at] != L'\\') continue;
    const std::wstring part = path.substr(0, at);
    if (!Exists(part)) return false;
    if (IsLink(part)) return true;
  }
  return false;
}

bool AnyLinkOnPath(const std::wstring& path) {
  std::wstring canonical = CanonicalPath(path);
  if (canonical.empty()) return false;
  for (size_t at = 0; at <= canonical.size(); ++at) {
    if (at != canonical.size() && canonical[at] != L'\\') continue;
    const std::wstring part = canonical.substr(0, at);
    if (CanonicalPath(part).empty() || IsDriveOrShareRoot(CanonicalPath(part))) continue;
    if (!Exists(part)) return false;
    if (IsLink(part)) return true;
  }
  return false;
}

bool DeleteTreeWithoutLinks(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(path.c_str()) != FALSE;
  }
  // A link to a folder goes as a link: RemoveDirectory never enters it.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        DeleteTreeWithoutLinks(path + L"\\" + name);
      } while (::FindNextFileW(find, &entry));
      ::FindClose(find);
    }
  }
  return ::RemoveDirectoryW(path.c_str()) != FALSE || !Exists(path);
}

bool IsLocalPath(const std::wstring& canonical) {
  if (canonical.size() < 3 || canonical[1] != L':') return false;
  const std::wstring drive = canonical.substr(0, 3);
  const UINT type = ::GetDriveTypeW(drive.c_str());
  return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK;
}

}  // namespace gc
