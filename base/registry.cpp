#include "base/registry.h"

namespace {

constexpr REGSAM kViewBits = 0x300;  // KEY_WOW64_64KEY | KEY_WOW64_32KEY
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;  // 0x2001F
constexpr DWORD kUninstallChars = 520;

using RegDeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

// Looked up once: older systems lack RegDeleteKeyExW.
RegDeleteKeyExFn DeleteKeyEx() {
  static const RegDeleteKeyExFn fn = [] {
    HMODULE advapi = ::GetModuleHandleW(L"advapi32.dll");
    if (!advapi) advapi = ::LoadLibraryW(L"advapi32.dll");
    return advapi ? reinterpret_cast<RegDeleteKeyExFn>(
                        reinterpret_cast<void*>(::GetProcAddress(advapi, "RegDeleteKeyExW")))
                  : nullptr;
  }();
  return fn;
}

}  // namespace

LONG RegistryKey::Open(HKEY parent, const wchar_t* subKeyPath, REGSAM access) {
  HKEY opened = nullptr;
  LONG r = ::RegOpenKeyExW(parent, subKeyPath, 0, access, &opened);
  if (r != ERROR_SUCCESS) return r;
  LONG closed = Close();
  key_.reset(opened);
  view_ = access & kViewBits;
  return closed;
}

LONG RegistryKey::Create(HKEY parent, const wchar_t* subKeyPath) {
  HKEY created = nullptr;
  DWORD disposition = 0;
  LONG r = ::RegCreateKeyExW(parent, subKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWrite,
                             nullptr, &created, &disposition);
  if (r != ERROR_SUCCESS) return r;
  LONG closed = Close();
  key_.reset(created);
  view_ = 0;
  return closed;
}

LONG RegistryKey::Close() {
  view_ = 0;
  HKEY held = key_.release();
  return held ? ::RegCloseKey(held) : ERROR_SUCCESS;
}

LONG RegistryKey::ReadString(const wchar_t* name, wchar_t* buffer, DWORD* capacity) {
  if (!buffer || !capacity) return ERROR_INVALID_PARAMETER;
  // Type first, so a value of another kind is 13 whatever its size.
  DWORD type = 0;
  LONG r = ::RegQueryValueExW(key_.get(), name, nullptr, &type, nullptr, nullptr);
  if (r != ERROR_SUCCESS) return r;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  DWORD bytes = *capacity * sizeof(wchar_t);
  r = ::RegQueryValueExW(key_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  if (r != ERROR_SUCCESS) return r;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  if (bytes == 0) {
    if (*capacity > 0) buffer[0] = L'\0';
    *capacity = 0;
    return ERROR_SUCCESS;
  }
  // Stored texts need not end with their NUL; such a value is refused rather than
  // handed on unterminated.
  if (bytes % sizeof(wchar_t) != 0 || buffer[bytes / sizeof(wchar_t) - 1] != L'\0') return ERROR_INVALID_DATA;
  *capacity = bytes / sizeof(wchar_t);
  return ERROR_SUCCESS;
}

LONG RegistryKey::ReadDword(const wchar_t* name, DWORD* value) {
  if (!value) return ERROR_INVALID_PARAMETER;
  DWORD type = 0;
  LONG r = ::RegQueryValueExW(key_.get(), name, nullptr, &type, nullptr, nullptr);
  if (r != ERROR_SUCCESS) return r;
  if (type != REG_DWORD) return ERROR_INVALID_DATA;
  DWORD data = 0;
  DWORD size = sizeof(data);
  r = ::RegQueryValueExW(key_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  if (r != ERROR_SUCCESS) return r;
  if (type != REG_DWORD || size != sizeof(data)) return ERROR_INVALID_DATA;
  *value = data;
  return ERROR_SUCCESS;
}

LONG RegistryKey::WriteString(const wchar_t* name, const wchar_t* text) {
  if (!text) return ERROR_INVALID_DATA;
  DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

LONG RegistryKey::WriteDword(const wchar_t* name, DWORD value) {
  return ::RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG RegistryKey::DeleteSubKey(const wchar_t* name) {
  if (RegDeleteKeyExFn fn = DeleteKeyEx()) return fn(key_.get(), name, view_, 0);
  return ::RegDeleteKeyW(key_.get(), name);
}

namespace gc {

std::wstring ReadInstallRecord(HKEY root, const wchar_t* keyPath, DWORD* version) {
  RegistryKey key;
  if (key.Open(root, keyPath, kReadWrite) != ERROR_SUCCESS) return std::wstring();
  wchar_t buffer[kUninstallChars] = {};
  DWORD capacity = kUninstallChars;
  std::wstring uninstaller;
  if (key.ReadString(L"UninstallString", buffer, &capacity) == ERROR_SUCCESS) uninstaller = buffer;
  DWORD registered = 0;
  if (version && key.ReadDword(L"Version", &registered) == ERROR_SUCCESS) *version = registered;
  ::OutputDebugStringW(uninstaller.c_str());
  key.Close();
  return uninstaller;
}

}  // namespace gc
