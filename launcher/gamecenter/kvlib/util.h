// System queries of the utility library.
#pragma once

#include <map>
#include <string>

#include "launcher/gamecenter/kvlib/kvlib_api.h"

class KVLIB_API CHUtil {
 public:
  // Fills `strings` with the version strings of `path` by name ("FileVersion",
  // "ProductName", ...), from the file's first language block. False (and `strings`
  // untouched) when the file has no readable version resource.
  static bool GetFileVersion(const std::wstring& path, std::map<std::wstring, std::wstring>& strings);
};

class KVLIB_API CHUtilEx {
 public:
  // Whether the foreground window (not the desktop) covers its whole monitor.
  static bool HasFullScreenRuning();
};
