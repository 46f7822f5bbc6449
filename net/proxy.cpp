#include "net/proxy.h"

#include <windows.h>
#include <winhttp.h>

#include "base/json.h"
#include "base/scoped_handle.h"
#include "base/text.h"

namespace {

// WinHTTP hands out strings the caller frees with GlobalFree.
class IeProxyConfig {
 public:
  IeProxyConfig() : ok_(WinHttpGetIEProxyConfigForCurrentUser(&config_) != FALSE) {}
  ~IeProxyConfig() {
    if (config_.lpszAutoConfigUrl) GlobalFree(config_.lpszAutoConfigUrl);
    if (config_.lpszProxy) GlobalFree(config_.lpszProxy);
    if (config_.lpszProxyBypass) GlobalFree(config_.lpszProxyBypass);
  }
  IeProxyConfig(const IeProxyConfig&) = delete;
  IeProxyConfig& operator=(const IeProxyConfig&) = delete;

  bool ok() const { return ok_; }
  bool automatic() const { return config_.fAutoDetect || config_.lpszAutoConfigUrl; }
  const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& get() const { return config_; }

 private:
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config_ = {};
  bool ok_;
};

struct InternetPolicy {
  static HINTERNET Invalid() { return nullptr; }
  static void Close(HINTERNET h) { WinHttpCloseHandle(h); }
};
using ScopedInternet = gc::ScopedHandle<InternetPolicy>;

class ProxyInfo {
 public:
  ~ProxyInfo() {
    if (info.lpszProxy) GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  }
  WINHTTP_PROXY_INFO info = {};
};

}  // namespace

std::string ReadProxySettings() {
  IeProxyConfig config;
  if (!config.ok()) return std::string();
  if (config.automatic()) return gc::kAutoProxySettings;
  if (!config.get().lpszProxy) return std::string();
  std::wstring host;
  long port = 0;
  if (!gc::SelectListedProxy(config.get().lpszProxy, &host, &port)) return std::string();
  TextPool pool;
  JValue settings;
  settings.Member("type") = 0;
  settings.Member("host") = ToNarrow(host.c_str(), pool, kCodePageUtf8);
  settings.Member("port") = port;
  settings.Member("pac") = false;
  return WriteJson(settings);
}

std::optional<gc::DiscoveredProxy> DiscoverProxy(const std::string& url) {
  IeProxyConfig config;
  if (!config.ok() || !config.automatic()) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (config.get().lpszAutoConfigUrl) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = config.get().lpszAutoConfigUrl;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  ScopedInternet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                     WINHTTP_FLAG_ASYNC));
  if (!session) return std::nullopt;
  TextPool pool;
  ProxyInfo proxy;
  BOOL found = WinHttpGetProxyForUrl(session.get(), ToWide(url.c_str(), pool, kCodePageAnsi), &options,
                                     &proxy.info);
  session.reset();
  if (!found || !proxy.info.lpszProxy) return std::nullopt;
  std::wstring host;
  long port = 0;
  if (!gc::SelectDiscoveredProxy(proxy.info.lpszProxy, &host, &port)) return std::nullopt;
  return gc::DiscoveredProxy{ToNarrow(host.c_str(), pool, kCodePageAnsi),
                             static_cast<unsigned short>(port)};
}
