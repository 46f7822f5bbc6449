#include <cwchar>
#include <cwctype>

#include "net/proxy.h"

namespace {

std::wstring Lower(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

constexpr wchar_t kHttpScheme[] = L"http=";

bool StartsWithHttpScheme(const std::wstring& text) { return text.compare(0, 5, kHttpScheme) == 0; }

}  // namespace

std::vector<std::wstring> SplitProxyList(const std::wstring& text) {
  std::vector<std::wstring> pieces;
  size_t begin = 0;
  for (;;) {
    size_t sep = text.find(L';', begin);
    if (sep == std::wstring::npos) break;
    pieces.push_back(text.substr(begin, sep - begin));
    begin = sep + 1;
  }
  if (begin < text.size()) pieces.push_back(text.substr(begin));
  return pieces;
}

bool ParseProxyEntry(const std::wstring& entry, std::wstring* host, long* port) {
  size_t colon = entry.find(L':');
  if (colon == std::wstring::npos || colon == 0 || colon + 1 >= entry.size()) return false;
  *host = entry.substr(0, colon);
  std::wstring port_text = entry.substr(colon + 1);
  *port = std::wcstol(port_text.c_str(), nullptr, 10);
  return true;
}

namespace gc {

bool SelectListedProxy(const std::wstring& list, std::wstring* host, long* port) {
  for (const std::wstring& entry : SplitProxyList(Lower(list))) {
    if (entry.find(L'=') != std::wstring::npos) {
      if (StartsWithHttpScheme(entry) && ParseProxyEntry(entry.substr(5), host, port)) return true;
    } else if (ParseProxyEntry(entry, host, port)) {
      return true;
    }
  }
  return false;
}

bool SelectDiscoveredProxy(const std::wstring& list, std::wstring* host, long* port) {
  std::wstring text = Lower(list);
  if (text.find(L'=') == std::wstring::npos) return ParseProxyEntry(text, host, port);
  return StartsWithHttpScheme(text) && ParseProxyEntry(text.substr(5), host, port);
}

}  // namespace gc
