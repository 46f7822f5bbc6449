// Helpers shared by the setup tests that run installers: host paths seen from Wine, file
// bytes, and snapshots of folder trees to compare before and after.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "base/file_util.h"
#include "base/text.h"
#include "gc_settings.h"
#include "setup/package_block.h"

namespace setuptest {

// The registry keys the product must write, spelled out here rather than taken from the
// product, so a wrong path in the product fails the tests.
constexpr wchar_t kUninstallParent[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PintoraGC";
constexpr wchar_t kUserKey[] = L"SOFTWARE\\Corvale\\PintoraGC";

// A host (Unix) path as Wine's Z: drive shows it.
inline std::wstring FromUnix(const char* path) {
  std::wstring wide = L"Z:";
  for (const char* p = path; *p; ++p) wide += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return wide;
}

// The whole file, empty when it cannot be read.
inline std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

inline bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Four little-endian bytes, as package blocks store lengths.
inline std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  gc::StoreLe32(&s[0], v);
  return s;
}

// Every file (with its bytes) and folder below `root`, by relative path.
inline void Snapshot(const std::wstring& root, const std::wstring& relative,
                     std::map<std::wstring, std::string>* out) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((root + relative + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = relative + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*out)[path] = "<folder>";
      Snapshot(root, path, out);
    } else {
      ReadWholeFile(root + path, (*out)[path]);
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
}

inline std::map<std::wstring, std::string> Snapshot(const std::wstring& root) {
  std::map<std::wstring, std::string> tree;
  Snapshot(root, L"", &tree);
  return tree;
}

// A registry value's type and data as text (a DWORD as its number), or type 0 when it
// cannot be read.
inline std::pair<DWORD, std::wstring> RegValue(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t data[512] = {};
  DWORD type = 0, size = sizeof data - sizeof(wchar_t);
  HKEY k;
  if (::RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return {0, L""};
  LONG rc = ::RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  ::RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return {0, L""};
  if (type == REG_DWORD) {
    DWORD number = 0;
    std::memcpy(&number, data, sizeof number);
    return {type, std::to_wstring(number)};
  }
  return {type, data};
}

inline bool KeyExists(HKEY root, const wchar_t* key) {
  HKEY k;
  if (::RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  ::RegCloseKey(k);
  return true;
}

// Removes `name` and everything below it under `parent`, if there.
inline void DeleteKey(HKEY root, const wchar_t* parent, const wchar_t* name) {
  HKEY key;
  if (::RegOpenKeyExW(root, parent, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
  ::RegDeleteTreeW(key, name);
  ::RegCloseKey(key);
}

// Checks the uninstall registration and the product key an install leaves, value by value
// with exact types: `title` is the product's display name, `uninstaller` the installed
// unins000.exe.
inline void ExpectRegistration(const wchar_t* title, const std::wstring& uninstaller) {
  TextPool pool;
  struct Value {
    HKEY root;
    const wchar_t* key;
    const wchar_t* name;
    DWORD type;
    std::wstring data;
  } values[] = {
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName", REG_SZ, title},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayIcon", REG_SZ, uninstaller},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString", REG_SZ, uninstaller},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"HelpLink", REG_SZ, ToWide(gc_settings::kHelpLink, pool)},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"Publisher", REG_SZ, ToWide(gc_settings::kPublisher, pool)},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"Lang", REG_SZ, L"2052"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"Channel", REG_DWORD, L"30010"},
      {HKEY_CURRENT_USER, kUserKey, L"Channel", REG_DWORD, L"30010"},
  };
  for (const Value& v : values) {
    auto read = RegValue(v.root, v.key, v.name);
    EXPECT_EQ(read.first, v.type) << v.name;
    EXPECT_EQ(read.second, v.data) << v.name;
  }
}

// The target of a shell link, empty when it cannot be read.
inline std::wstring LinkTarget(const std::wstring& link) {
  ::CoInitialize(nullptr);
  std::wstring result;
  IShellLinkW* shell = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shell)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t path[MAX_PATH] = {};
      if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) && SUCCEEDED(shell->GetPath(path, MAX_PATH, nullptr, 0)))
        result = path;
      file->Release();
    }
    shell->Release();
  }
  ::CoUninitialize();
  return result;
}

}  // namespace setuptest
