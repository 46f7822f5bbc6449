#include "setup/product.h"

#include <windows.h>

#include "base/registry.h"
#include "base/shell_folders.h"

namespace gc {

std::wstring StartMenuFolder() { return GetAllUsersProgramsFolder() + L"\\Corvale\\" + kProductTitle; }

}  // namespace gc

std::wstring ReadPreviousInstall(unsigned long* version) {
  return gc::ReadInstallRecord(HKEY_LOCAL_MACHINE, gc::kProductUninstallKeyPath, version);
}
