// Absolute-URL splitting and Location resolving, for the agent's redirects and the downloader.
// Portable: no <windows.h>.
#pragma once

#include <string>

namespace gc {

// The parts of an absolute URL. Limits (characters): scheme 32, user and
// password 128 each, host 256, path and extra 2048.
struct UrlParts {
  std::wstring scheme;
  std::wstring user;
  std::wstring password;
  std::wstring host;      // a bracketed IPv6 literal keeps its brackets
  unsigned short port = 0;
  std::wstring path;      // "/" when the URL has none
  std::wstring extra;     // from the first '?' or '#' after the host, kept with that character
};

// The absolute URL a Location header points to, seen from `base`. Absolute locations come
// back unchanged; "//host/..." takes the base's scheme, "/path" its scheme and authority,
// and other relative texts replace the last segment of the base's path. Empty when the
// location is empty or the base is not absolute.
std::wstring ResolveLocation(const std::wstring& base, const std::wstring& location);

}  // namespace gc

// Splits an absolute URL. A missing port takes the scheme's default (http 80,
// https 443, ftp 21, gopher 70, socks 1080; 0 for others). On failure (no
// scheme or host, a part over its limit, a bad port) returns false and leaves
// *parts with an empty host and port 0, so a request built from it cannot connect.
bool SplitUrl(const std::wstring& url, gc::UrlParts* parts);
