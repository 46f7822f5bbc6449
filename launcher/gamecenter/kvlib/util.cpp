#include "launcher/gamecenter/kvlib/util.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

constexpr const wchar_t* kStringNames[] = {
    L"Comments",        L"CompanyName",     L"FileDescription", L"FileVersion",
    L"InternalName",    L"LegalCopyright",  L"LegalTrademarks", L"OriginalFilename",
    L"PrivateBuild",    L"ProductName",     L"ProductVersion",  L"SpecialBuild",
};

struct Translation {
  WORD language;
  WORD code_page;
};

}  // namespace

bool CHUtil::GetFileVersion(const std::wstring& path, std::map<std::wstring, std::wstring>& strings) {
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return false;

  std::vector<Translation> tables;
  void* value = nullptr;
  UINT length = 0;
  if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && value)
    tables.push_back(*static_cast<Translation*>(value));
  tables.push_back({0x0409, 0x04B0});  // blocks without a translation table
  tables.push_back({0x0409, 0x04E4});

  std::map<std::wstring, std::wstring> found;
  for (const Translation& table : tables) {
    for (const wchar_t* name : kStringNames) {
      wchar_t query[96];
      std::swprintf(query, sizeof(query) / sizeof(query[0]), L"\\StringFileInfo\\%04x%04x\\%ls",
                    table.language, table.code_page, name);
      wchar_t* text = nullptr;
      if (::VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&text), &length) && text) {
        // `length` counts characters including the terminator; never read past it.
        size_t count = wcsnlen(text, length);
        found[name] = std::wstring(text, count);
      }
    }
    if (!found.empty()) break;
  }
  if (found.empty()) return false;
  strings = std::move(found);
  return true;
}

bool CHUtilEx::HasFullScreenRuning() {
  HWND foreground = ::GetForegroundWindow();
  if (!foreground || foreground == ::GetDesktopWindow() || foreground == ::GetShellWindow()) return false;
  if (!::IsWindowVisible(foreground) || ::IsIconic(foreground)) return false;
  wchar_t class_name[64] = {};
  ::GetClassNameW(foreground, class_name, 64);
  if (std::wcscmp(class_name, L"Progman") == 0 || std::wcscmp(class_name, L"WorkerW") == 0) return false;
  RECT window;
  if (!::GetWindowRect(foreground, &window)) return false;
  HMONITOR monitor = ::MonitorFromWindow(foreground, MONITOR_DEFAULTTONULL);
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (!monitor || !::GetMonitorInfoW(monitor, &info)) return false;
  return window.left <= info.rcMonitor.left && window.top <= info.rcMonitor.top &&
         window.right >= info.rcMonitor.right && window.bottom >= info.rcMonitor.bottom;
}
