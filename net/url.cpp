#include "net/url.h"

#include <cwctype>

namespace {

constexpr size_t kMaxScheme = 32;
constexpr size_t kMaxUserInfo = 128;
constexpr size_t kMaxHost = 256;
constexpr size_t kMaxPath = 2048;

unsigned short DefaultPort(const std::wstring& scheme) {
  std::wstring s;
  for (wchar_t c : scheme) s += static_cast<wchar_t>(std::towlower(c));
  if (s == L"http") return 80;
  if (s == L"https") return 443;
  if (s == L"ftp") return 21;
  if (s == L"gopher") return 70;
  if (s == L"socks") return 1080;
  return 0;
}

bool IsSchemeChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'+' || c == L'-' || c == L'.';
}

bool Split(const std::wstring& url, gc::UrlParts* p) {
  size_t colon = url.find(L':');
  if (colon == std::wstring::npos || colon == 0 || colon > kMaxScheme) return false;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(url[i])) return false;
  }
  p->scheme = url.substr(0, colon);
  if (url.compare(colon + 1, 2, L"//") != 0) return false;
  size_t auth_begin = colon + 3;
  size_t auth_end = url.find_first_of(L"/?#", auth_begin);
  if (auth_end == std::wstring::npos) auth_end = url.size();
  std::wstring authority = url.substr(auth_begin, auth_end - auth_begin);

  size_t at = authority.rfind(L'@');
  std::wstring host_port = authority;
  if (at != std::wstring::npos) {
    std::wstring user_info = authority.substr(0, at);
    host_port = authority.substr(at + 1);
    size_t sep = user_info.find(L':');
    p->user = user_info.substr(0, sep);
    if (sep != std::wstring::npos) p->password = user_info.substr(sep + 1);
    if (p->user.size() > kMaxUserInfo || p->password.size() > kMaxUserInfo) return false;
  }

  std::wstring port_text;
  bool has_port = false;
  if (!host_port.empty() && host_port[0] == L'[') {
    size_t close = host_port.find(L']');
    if (close == std::wstring::npos) return false;
    p->host = host_port.substr(0, close + 1);
    std::wstring rest = host_port.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != L':') return false;
      port_text = rest.substr(1);
      has_port = true;
    }
  } else {
    size_t sep = host_port.find(L':');
    p->host = host_port.substr(0, sep);
    if (sep != std::wstring::npos) {
      port_text = host_port.substr(sep + 1);
      has_port = true;
    }
  }
  if (p->host.empty() || p->host.size() > kMaxHost) return false;

  p->port = DefaultPort(p->scheme);
  if (has_port && !port_text.empty()) {
    if (port_text.size() > 5) return false;
    unsigned long value = 0;
    for (wchar_t c : port_text) {
      if (c < L'0' || c > L'9') return false;
      value = value * 10 + static_cast<unsigned long>(c - L'0');
    }
    if (value == 0 || value > 65535) return false;
    p->port = static_cast<unsigned short>(value);
  }

  size_t extra_begin = url.find_first_of(L"?#", auth_end);
  if (extra_begin == std::wstring::npos) extra_begin = url.size();
  p->path = url.substr(auth_end, extra_begin - auth_end);
  if (p->path.empty()) p->path = L"/";
  p->extra = url.substr(extra_begin);
  return p->path.size() <= kMaxPath && p->extra.size() <= kMaxPath;
}

}  // namespace

bool SplitUrl(const std::wstring& url, gc::UrlParts* parts) {
  gc::UrlParts p;
  if (!Split(url, &p)) {
    *parts = gc::UrlParts();
    return false;
  }
  *parts = p;
  return true;
}

namespace gc {

std::wstring ResolveLocation(const std::wstring& base, const std::wstring& location) {
  if (location.empty()) return std::wstring();
  size_t colon = location.find(L':');
  size_t slash = location.find(L'/');
  if (colon != std::wstring::npos && colon > 0 && (slash == std::wstring::npos || colon < slash))
    return location;  // has a scheme
  size_t scheme_end = base.find(L"://");
  if (scheme_end == std::wstring::npos || scheme_end == 0) return std::wstring();
  if (location.compare(0, 2, L"//") == 0) return base.substr(0, scheme_end + 1) + location;
  size_t authority_end = base.find_first_of(L"/?#", scheme_end + 3);
  std::wstring origin = base.substr(0, authority_end);
  if (location[0] == L'/') return origin + location;
  std::wstring path =
      authority_end == std::wstring::npos ? std::wstring(L"/") : base.substr(authority_end);
  path = path.substr(0, path.find_first_of(L"?#"));
  if (path.empty()) path = L"/";
  if (location[0] == L'?' || location[0] == L'#') return origin + path + location;
  return origin + path.substr(0, path.rfind(L'/') + 1) + location;
}

}  // namespace gc
