#include "setup/log_switch.h"

#include <cwchar>

namespace gc {
namespace {

constexpr wchar_t kSwitch[] = L"/log";
constexpr wchar_t kSwitchWithFile[] = L"/log=";

bool IsLogSwitch(const std::wstring& argument) {
  return argument == kSwitch || argument.compare(0, 5, kSwitchWithFile) == 0;
}

}  // namespace

LogSwitch FindLogSwitch(const std::vector<std::wstring>& arguments) {
  LogSwitch found;
  for (const std::wstring& argument : arguments) {
    if (!IsLogSwitch(argument)) continue;
    found.enabled = true;
    found.path = argument.size() > 5 ? argument.substr(5) : std::wstring();
  }
  return found;
}

std::wstring DefaultLogName(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                            unsigned second) {
  wchar_t name[64];
  std::swprintf(name, 64, L"gcsetup-%04u%02u%02u-%02u%02u%02u.log", year, month, day, hour, minute, second);
  return name;
}

std::vector<std::wstring> PinLogSwitch(const std::vector<std::wstring>& arguments, const std::wstring& path) {
  if (path.empty()) return arguments;  // no log is written: the copy tries the same switch
  std::vector<std::wstring> pinned;
  for (const std::wstring& argument : arguments)
    pinned.push_back(IsLogSwitch(argument) ? kSwitchWithFile + path : argument);
  return pinned;
}

}  // namespace gc
