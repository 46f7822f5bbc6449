// The registry key object behind every registry read and write, and the lookup of an
// uninstall registration. Keys are opened without an explicit view (32-bit view for
// the shipped 32-bit program on 64-bit Windows).
#pragma once

#include <windows.h>

#include <string>

#include "base/scoped_handle.h"

// Every operation returns a Windows error code: 0 on success, the system's code, or
// 13 (ERROR_INVALID_DATA) for a value of the wrong type or shape.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { Close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens `subKeyPath` below `parent`. On success the previously held key is closed and
  // that close's result returned; on failure the held key stays held.
  LONG Open(HKEY parent, const wchar_t* subKeyPath, REGSAM access);
  // Creates or opens the sub-key (KEY_READ | KEY_WRITE); held keys as for Open.
  LONG Create(HKEY parent, const wchar_t* subKeyPath);
  // Closes the held key (0 when none is held).
  LONG Close();

  // Reads a REG_SZ or REG_EXPAND_SZ value into `buffer` of `*capacity` wide characters.
  // On success *capacity becomes the characters stored, terminating NUL included (0 for an
  // empty value, whose text is then empty). 13 for another type, an odd byte count or a
  // text without its NUL; 234 (ERROR_MORE_DATA) when it does not fit. On failure the
  // buffer's content is unspecified and *capacity is untouched.
  LONG ReadString(const wchar_t* name, wchar_t* buffer, DWORD* capacity);
  // Reads a REG_DWORD value; 13 for another type or size. *value untouched on failure.
  LONG ReadDword(const wchar_t* name, DWORD* value);
  // Writes REG_SZ with its terminating NUL; 13 without writing when `text` is null.
  LONG WriteString(const wchar_t* name, const wchar_t* text);
  LONG WriteDword(const wchar_t* name, DWORD value);
  // Deletes the named sub-key (it must have no sub-keys) of the held key.
  LONG DeleteSubKey(const wchar_t* name);

  HKEY handle() const { return key_.get(); }
  bool valid() const { return key_.valid(); }
  // The view bits (access & 0x300) the key was opened with.
  REGSAM view() const { return view_; }

 private:
  gc::ScopedRegKey key_;
  REGSAM view_ = 0;
};

namespace gc {

// Below HKEY_LOCAL_MACHINE: where products register for uninstallation.
constexpr wchar_t kUninstallKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A product's uninstall registration: "UninstallString" (cut at its first NUL; empty
// when unreadable) and "Version" of root\keyPath, opened for reading and writing.
// `*version` gets the registered "Version" when it can be read, else stays as is.
std::wstring ReadInstallRecord(HKEY root, const wchar_t* keyPath, DWORD* version);

}  // namespace gc
