#include "base/shell_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace {
constexpr DWORD kFolderChars = 520;
}  // namespace

namespace gc {

std::wstring GetSpecialFolder(int csidl, bool create) {
  wchar_t buffer[kFolderChars] = {};
  if (create) csidl |= CSIDL_FLAG_CREATE;
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return std::wstring();
  return buffer;
}

}  // namespace gc

std::wstring GetTempFolder() {
  wchar_t buffer[kFolderChars] = {};
  DWORD n = ::GetTempPathW(kFolderChars, buffer);
  if (n == 0 || n >= kFolderChars) return std::wstring();
  return std::wstring(buffer, n);
}

std::wstring GetAppDataFolder() { return gc::GetSpecialFolder(CSIDL_APPDATA, false); }

std::wstring GetQuickLaunchFolder() {
  std::wstring app_data = GetAppDataFolder();
  if (app_data.empty()) return app_data;
  return app_data + L"\\Microsoft\\Internet Explorer\\Quick Launch";
}

std::wstring GetProgramFilesFolder() { return gc::GetSpecialFolder(CSIDL_PROGRAM_FILES, false); }

std::wstring GetDesktopFolder(bool allUsers) {
  return gc::GetSpecialFolder(allUsers ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY, false);
}

std::wstring GetAllUsersProgramsFolder() { return gc::GetSpecialFolder(CSIDL_COMMON_PROGRAMS, false); }
