// File-system helpers of the utility library.
#pragma once

#include <string>

#include "launcher/gamecenter/kvlib/kvlib_api.h"

class KVLIB_API CHiFile {
 public:
  // The folder of the running executable, without a trailing backslash; empty on failure.
  static std::wstring GetModuleFolder();
  // The full path of the running executable; empty on failure.
  static std::wstring GetModulePath();
};
