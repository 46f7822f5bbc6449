// The "/log" and "/log=<file>" switches of the setup program, read apart from the other
// switches so the log can start before anything else is decided.
#pragma once

#include <string>
#include <vector>

namespace gc {

struct LogSwitch {
  bool enabled = false;
  std::wstring path;  // empty: the default name in the temporary folder
};

// The last "/log" or "/log=<file>" among the arguments (compared exactly, like the
// other switches); `enabled` is false without one. "/log=" with no file counts as "/log".
LogSwitch FindLogSwitch(const std::vector<std::wstring>& arguments);

// "gcsetup-YYYYMMDD-HHMMSS.log".
std::wstring DefaultLogName(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                            unsigned second);

// The arguments for a relaunched copy of the program: every log switch is replaced by
// "/log=<path>", so the copy appends to the file this process writes. An empty `path`
// (this process writes no log) leaves them as they are.
std::vector<std::wstring> PinLogSwitch(const std::vector<std::wstring>& arguments, const std::wstring& path);

}  // namespace gc
