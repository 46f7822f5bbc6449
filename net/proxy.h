// The user's proxy settings, as the agent applies them.
//
// The settings text is a JSON object: "type" (0 or 1 = apply), "host", "port",
// "user", "password", "domain", "pac" (find the proxy per request URL). The
// reader produces two shapes only: the automatic-configuration text
// kAutoProxySettings, or {"host":..,"pac":false,"port":..,"type":0} from
// WriteJson. An empty text means no proxy.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gc {
constexpr const char kAutoProxySettings[] = "{\"type\":0, \"host\":\"\", \"port\":0, \"pac\":true}";

// A proxy that automatic configuration chose; the host is narrow (ANSI code page).
struct DiscoveredProxy {
  std::string host;
  unsigned short port = 0;
};
}  // namespace gc

// The current user's proxy settings text; empty when there is no proxy or the
// settings cannot be read. Windows only.
std::string ReadProxySettings();

// Finds the proxy for `url` ("http://" + host + path) through automatic
// configuration; nothing when the settings are not automatic or none is found.
// Windows only.
std::optional<gc::DiscoveredProxy> DiscoverProxy(const std::string& url);

// The ';'-separated pieces of `text`: empty pieces between separators are
// kept, an empty piece after the last ';' is not.
std::vector<std::wstring> SplitProxyList(const std::wstring& text);

// Splits one "host:port" piece at its first ':'. Both parts must be non-empty;
// the port is the leading decimal number of its part (0 without digits).
bool ParseProxyEntry(const std::wstring& entry, std::wstring* host, long* port);

namespace gc {

// The settings reader's choice from a fixed proxy list: lower-cased, split at
// ';', the first plain "host:port" or "http=host:port" entry that parses.
bool SelectListedProxy(const std::wstring& list, std::wstring* host, long* port);

// Discovery's choice from an answered proxy list: lower-cased; without '=' the
// whole text is parsed (two proxies give the first); with '=' only a text that
// starts with "http=".
bool SelectDiscoveredProxy(const std::wstring& list, std::wstring* host, long* port);

}  // namespace gc
