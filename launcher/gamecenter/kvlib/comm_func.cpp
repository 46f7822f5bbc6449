#include "launcher/gamecenter/kvlib/comm_func.h"

#include <windows.h>

#include "base/scoped_handle.h"

namespace {
constexpr int kDefaultChannel = 30001;
}  // namespace

int CCommFunc::GetChannelID(int fallback) {
  if (fallback == -1) fallback = kDefaultChannel;
  gc::ScopedRegKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Corvale\\PintoraGC", 0, KEY_READ, key.put()) !=
      ERROR_SUCCESS)
    return fallback;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  if (::RegQueryValueExW(key.get(), L"Channel", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value) || value == 0)
    return fallback;
  return static_cast<int>(value);
}
