#include "setup/product.h"

#include <windows.h>

#include "base/registry.h"
#include "base/shell_folders.h"

namespace gc {

std::wstring StartMenuFolder() { return GetAllUsersProgramsFolder() + L"\\Corvale\\" + kProductTitle; }

std::wstring OfferedInstallFolder(const std::wstring& base_folder) {
  if (!base_folder.empty()) return base_folder + kProductSubFolder;
  DWORD version = 0;
  std::wstring previous = ReadPreviousInstall(&version);
  const size_t slash = previous.find_last_of(L"\\/");
  if (slash != std::wstring::npos && slash > 0) return previous.substr(0, slash);
  return GetProgramFilesFolder() + kProductSubFolder;
}

bool EmulatorChannelWithData() {
  constexpr DWORD kEmulatorChannelWithData = 28012;
  RegistryKey key;
  DWORD channel = 0;
  return key.Open(HKEY_CURRENT_USER, L"SOFTWARE\\Corvale\\PintoraAVM", KEY_READ) == ERROR_SUCCESS &&
         key.ReadDword(L"Channel", &channel) == ERROR_SUCCESS && channel == kEmulatorChannelWithData;
}

}  // namespace gc

std::wstring ReadPreviousInstall(unsigned long* version) {
  return gc::ReadInstallRecord(HKEY_LOCAL_MACHINE, gc::kProductUninstallKeyPath, version);
}
