// Test helpers for hostile uninstaller records: rewriting an installed record, and making
// a folder link (a junction on Windows; under Wine, which cannot make junctions, a
// symbolic link of the host, which Wine reports as a reparse point).
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/file_util.h"
#include "base/json.h"
#include "base/text.h"
#include "setup/package_block.h"
#include "setup/package_file.h"

namespace setuptest {

// A record path as the installer stores it: Base64 of UTF-8.
inline std::string RecordPath(const std::wstring& path) {
  TextPool pool;
  std::string text = ToNarrow(path.c_str(), pool);
  return gc::Base64EncodeBytes(text.data(), text.size());
}

// Writes `target` as a copy of the uninstaller `source` whose record went through `change`.
inline bool RewriteRecord(const std::wstring& source, const std::wstring& target,
                          const std::function<void(JValue&)>& change) {
  gc::PackageBlock block;
  if (!ReadPackageBlock(source, &block)) return false;
  JValue record;
  if (!ParseJson(block.config.c_str(), record)) return false;
  change(record);
  std::string bytes;
  if (!ReadWholeFile(source, bytes)) return false;
  std::string image = bytes.substr(0, block.block_offset);
  if (!gc::PatchBlockOffset(image, 0)) return false;
  if (!gc::AppendPackageBlock(image, WriteJson(record), nullptr)) return false;
  return WriteWholeFile(target, image);
}

// True when `path` is reported as a reparse point.
inline bool IsReparsePoint(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Runs a host program under Wine with arguments that are Windows paths given as host
// paths; false when this is not Wine or it did not start.
inline bool RunHostProgram(const wchar_t* program, const wchar_t* options, const std::vector<std::wstring>& paths) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_name) return false;
  std::wstring line = std::wstring(program) + L" " + options;
  for (const std::wstring& path : paths) {
    char* host = unix_name(path.c_str());
    if (!host) return false;
    TextPool pool;
    line += std::wstring(L" ") + ToWide(host, pool);
    ::HeapFree(::GetProcessHeap(), 0, host);
  }
  const std::wstring image = std::wstring(L"Z:") + program;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(image.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  ::WaitForSingleObject(info.hProcess, 10000);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return true;
}

// Removes a folder link made by MakeFolderLink (never what it leads to).
inline bool RemoveFolderLink(const std::wstring& link) {
  if (!::RemoveDirectoryW(link.c_str()) && IsReparsePoint(link)) RunHostProgram(L"/bin/rm", L"-f", {link});
  for (int i = 0; i < 50 && IsReparsePoint(link); ++i) ::Sleep(100);
  return ::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Makes `link` a link to the folder `target`. True when the link is there.
inline bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  if (::CreateDirectoryW(link.c_str(), nullptr)) {
    HANDLE h = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      const std::wstring substitute = L"\\??\\" + target;
      struct {
        DWORD tag;
        WORD length, reserved, substitute_offset, substitute_length, print_offset, print_length;
        WCHAR path[1024];
      } data{};
      data.tag = IO_REPARSE_TAG_MOUNT_POINT;
      std::memcpy(data.path, substitute.c_str(), substitute.size() * 2);
      data.substitute_length = static_cast<WORD>(substitute.size() * 2);
      data.print_offset = static_cast<WORD>((substitute.size() + 1) * 2);
      std::memcpy(data.path + substitute.size() + 1, target.c_str(), target.size() * 2);
      data.print_length = static_cast<WORD>(target.size() * 2);
      data.length = static_cast<WORD>(8 + (substitute.size() + target.size() + 2) * 2);
      DWORD returned = 0;
      ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &data, data.length + 8, nullptr, 0, &returned, nullptr);
      ::CloseHandle(h);
    }
    if (IsReparsePoint(link)) return true;
    ::RemoveDirectoryW(link.c_str());
  }
  // Wine: the host's "ln -s" between the host paths of the two folders.
  const bool started = RunHostProgram(L"/bin/ln", L"-s", {target, link});
  for (int i = 0; started && i < 50 && !IsReparsePoint(link); ++i) ::Sleep(100);
  return IsReparsePoint(link);
}

}  // namespace setuptest
