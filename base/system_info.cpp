#include "base/system_info.h"

#include <windows.h>
#include <objbase.h>

namespace {

bool GetVersionInfo(OSVERSIONINFOW& info) {
  info = OSVERSIONINFOW{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // The reported version (manifest-dependent) is what the program decides by.
  return ::GetVersionExW(&info) != FALSE;
#pragma GCC diagnostic pop
}

}  // namespace

uint64_t NewUniqueNumber() {
  GUID guid{};
  ::CoCreateGuid(&guid);
  uint64_t high = (static_cast<uint64_t>(guid.Data3) << 16) | guid.Data2;
  return (high << 32) | guid.Data1;
}

bool IsNt6OrLater() {
  OSVERSIONINFOW info;
  return GetVersionInfo(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 5;
}

bool IsWindows10() {
  OSVERSIONINFOW info;
  return GetVersionInfo(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 10;
}
