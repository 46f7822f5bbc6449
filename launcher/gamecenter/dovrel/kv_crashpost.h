// Crash reporting: after InitCrashpost an unhandled exception starts "crashpost.exe"
// from the executable's folder with the settings file "crashpost.ini" written next to it.
#pragma once

#include <cstdint>

#include "launcher/gamecenter/dovrel/dovrel_api.h"

class DOVREL_API KvCrashpost {
 public:
  // Records the reporter's settings in "crashpost.ini" (UTF-8, one "argN=value" line per
  // argument, in order) and installs the unhandled-exception filter.
  static void InitCrashpost(const wchar_t* product, const wchar_t* display_name, const wchar_t* exe_path,
                            const wchar_t* exe_name, uint16_t upload, uint16_t silent, uint16_t restart,
                            uint32_t dump_type, uint32_t max_dumps, uint16_t with_log, int32_t with_screenshot,
                            int32_t with_system_info, int32_t with_modules, uint32_t language,
                            uint32_t reserved);
};
