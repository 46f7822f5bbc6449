// Absolute-URL splitting, used for redirects and by the downloader.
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

}  // namespace gc

// Splits an absolute URL. A missing port takes the scheme's default (http 80,
// https 443, ftp 21, gopher 70, socks 1080; 0 for others). On failure (no
// scheme or host, a part over its limit, a bad port) returns false and leaves
// *parts with an empty host and port 0, so a request built from it cannot connect.
bool SplitUrl(const std::wstring& url, gc::UrlParts* parts);
