#include "setup/install_rules.h"

#include <cstdint>
#include <cwchar>

#include "setup/uninstall_record.h"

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
  if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0)) return false;
  // Windows also reserves the superscript digits one to three (U+00B9, U+00B2, U+00B3).
  const wchar_t digit = base[3];
  return (digit >= L'1' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
}

// "ABCDEF~1", "X~12.TXT": at most eight characters before the extension, a "~" followed
// by digits only up to the dot, and an extension of at most three characters.
bool LooksLikeShortName(const std::wstring& part) {
  const size_t dot = part.find(L'.');
  const std::wstring base = part.substr(0, dot);
  if (dot != std::wstring::npos && (part.size() - dot - 1 > 3 || part.find(L'.', dot + 1) != std::wstring::npos))
    return false;
  if (base.size() > 8) return false;
  const size_t tilde = base.rfind(L'~');
  if (tilde == std::wstring::npos || tilde + 1 == base.size()) return false;
  for (size_t i = tilde + 1; i < base.size(); ++i)
    if (base[i] < L'0' || base[i] > L'9') return false;
  return true;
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
    if (IsDeviceName(part) || LooksLikeShortName(part)) return false;
  }
  return true;
}

bool SplitFolderCommand(const std::wstring& folder, const std::wstring& command, std::wstring* program,
                        std::wstring* parameters) {
  const std::wstring line = TrimWhiteSpace(command);
  std::wstring part, rest;
  if (!line.empty() && line[0] == L'"') {
    const size_t close = line.find(L'"', 1);
    part = line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    rest = close == std::wstring::npos ? std::wstring() : line.substr(close + 1);
  } else {
    const size_t blank = line.find_first_of(L" \t");
    part = line.substr(0, blank);
    rest = blank == std::wstring::npos ? std::wstring() : line.substr(blank + 1);
  }
  part = TrimWhiteSpace(part);
  if (part.empty()) return false;
  *program = folder + L"\\" + WithBackslashes(part);
  *parameters = TrimWhiteSpace(rest);
  return true;
}

std::wstring QuotedCommandLine(const std::wstring& program, const std::wstring& parameters) {
  std::wstring line = L"\"" + program + L"\"";
  if (!parameters.empty()) line += L" " + parameters;
  return line;
}

FolderFault CheckChosenFolder(const std::wstring& folder, const std::vector<std::wstring>& refused) {
  const std::wstring canonical = CanonicalPath(TrimWhiteSpace(folder));
  if (canonical.empty()) return FolderFault::kNotAbsolute;
  if (IsDriveOrShareRoot(canonical)) return FolderFault::kRoot;
  for (const std::wstring& other : refused)
    if (IsSameFolder(canonical, other)) return FolderFault::kProtected;
  return FolderFault::kNone;
}

}  // namespace gc
