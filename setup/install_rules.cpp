#include "setup/install_rules.h"

#include <cstdint>
#include <cwchar>

namespace gc {

std::wstring InstallTipText(const std::wstring& folder, const std::wstring& name) {
  const std::wstring prefix = L"正在安装，请稍后...(";
  std::wstring tip;
  if (folder.size() + name.size() <= 48) {
    tip = prefix + folder + L"\\" + name + L")";
  } else {
    long k = 46 - static_cast<long>(name.size());
    if (k > 0)
      tip = prefix + folder.substr(0, static_cast<size_t>(k)) + L"..." + name + L")";
    else
      tip = prefix + L"..." + name.substr(name.size() - 46) + L")";
  }
  return WithBackslashes(tip);
}

bool IsSafeEntryName(const std::wstring& name) {
  if (name.empty()) return false;
  if (name[0] == L'/' || name[0] == L'\\') return false;  // root, UNC and device prefixes
  if (name.find(L':') != std::wstring::npos) return false;  // drive letters, streams
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = name.size();
    std::wstring part = name.substr(start, end - start);
    // Windows drops trailing dots and blanks from a component, so ". ." and "..." walk up too.
    if (part.size() > 1 && part.find_first_not_of(L". ") == std::wstring::npos) return false;
    start = end + 1;
  }
  return true;
}

namespace {

bool IsDeviceName(const std::wstring& part) {
  // The device is the part before the first dot, trailing blanks ignored ("nul .txt" too).
  std::wstring base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (base == device) return true;
  return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
         base[3] >= L'1' && base[3] <= L'9';
}

}  // namespace

bool IsWindowsEntryName(const std::wstring& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = name.size();
    std::wstring part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L".") continue;  // "." is the folder itself
    for (wchar_t c : part) {
      // Unsigned: a host's signed wchar_t must not turn high code points into control characters.
      if (static_cast<uint32_t>(c) < 0x20 || static_cast<uint32_t>(c) == 0x7F) return false;
      if (std::wcschr(L"*?\"<>|:", c) != nullptr) return false;
    }
    if (part.back() == L'.' || part.back() == L' ') return false;
    if (IsDeviceName(part)) return false;
  }
  return true;
}

}  // namespace gc
