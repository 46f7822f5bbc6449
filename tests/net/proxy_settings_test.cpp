// The proxy settings text from the user's Internet settings, written as the
// "DefaultConnectionSettings" blob that WinHTTP reads for the current user.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "net/downloader.h"
#include "net/http_agent.h"
#include "net/proxy.h"

namespace {

constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kValue[] = L"DefaultConnectionSettings";
constexpr DWORD kFlagDirect = 1, kFlagProxy = 2, kFlagScript = 4, kFlagDetect = 8;

void PutDword(std::string* blob, DWORD value) { blob->append(reinterpret_cast<char*>(&value), 4); }
void PutText(std::string* blob, const std::string& text) {
  PutDword(blob, static_cast<DWORD>(text.size()));
  blob->append(text);
}

// Saves the current value and restores it afterwards.
class ProxySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    DWORD size = 0;
    had_value_ = RegQueryValueExW(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    if (had_value_) {
      saved_.resize(size);
      RegQueryValueExW(key_, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&saved_[0]), &size);
    }
  }
  void TearDown() override {
    if (had_value_) {
      RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(saved_.data()),
                     static_cast<DWORD>(saved_.size()));
    } else {
      RegDeleteValueW(key_, kValue);
    }
    RegCloseKey(key_);
  }
 public:
  // For callbacks outside the fixture.
  void WriteSettings(DWORD flags, const std::string& proxy, const std::string& script) {
    Write(flags, proxy, script);
  }

 protected:
  void Write(DWORD flags, const std::string& proxy, const std::string& script) {
    std::string blob;
    PutDword(&blob, 0x46);
    PutDword(&blob, 1);
    PutDword(&blob, flags);
    PutText(&blob, proxy);
    PutText(&blob, "");  // bypass list
    PutText(&blob, script);
    blob.append(32, '\0');
    ASSERT_EQ(RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                             static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
  }
  HKEY key_ = nullptr;
  bool had_value_ = false;
  std::string saved_;
};

TEST_F(ProxySettings, Table) {
  struct Case {
    const char* name;
    DWORD flags;
    const char* proxy;
    const char* script;
    std::string text;
  };
  const Case cases[] = {
      {"direct", kFlagDirect, "", "", ""},
      {"per-scheme http entry", kFlagDirect | kFlagProxy, "HTTP=Proxy.Example.COM:8080;https=s:443", "",
       "{\"host\":\"proxy.example.com\",\"pac\":false,\"port\":8080,\"type\":0}\n"},
      {"plain entry first", kFlagDirect | kFlagProxy, "plain:3128;http=x:1", "",
       "{\"host\":\"plain\",\"pac\":false,\"port\":3128,\"type\":0}\n"},
      {"socks and ftp only", kFlagDirect | kFlagProxy, "socks=s:1080;ftp=f:21", "", ""},
      {"auto-detect wins over a fixed proxy", kFlagDirect | kFlagProxy | kFlagDetect, "p:1", "",
       gc::kAutoProxySettings},
      {"script url", kFlagDirect | kFlagScript, "", "http://127.0.0.1:1/proxy.pac",
       gc::kAutoProxySettings},
  };
  for (const Case& c : cases) {
    Write(c.flags, c.proxy, c.script);
    EXPECT_EQ(ReadProxySettings(), c.text) << c.name;
  }
}

std::string ServersFile(const char* name) {
  const char* build = std::getenv("GC_BINARY_DIR");
  return std::string("Z:") + (build ? build : "") + "/net-servers/" + name;
}

int ServerPort() {
  std::ifstream in(ServersFile("server.port"));
  int port = 0;
  in >> port;
  return port;
}

// The test service's request log, one JSON object a line.
std::vector<std::string> LoggedRequests() {
  std::ifstream in(ServersFile("requests.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(ProxySettings, AgentAppliesFixedProxy) {
  // The test service serves absolute request URIs, so it can stand in as the proxy.
  int port = ServerPort();
  ASSERT_NE(port, 0);
  Write(kFlagDirect | kFlagProxy, "127.0.0.1:" + std::to_string(port), "");
  CHttpAgent agent;
  std::string out;
  // origin.test does not resolve: only a request through the proxy gets an answer.
  EXPECT_TRUE(agent.HttpGet(L"origin.test", 80, L"/hello", out, nullptr));
  EXPECT_EQ(out, "hello");
}

}  // namespace

namespace {

// An automatic-configuration script served by the test service: the agent
// fetches it through WinHTTP for every request and follows its answer.
class ProxyDiscovery : public ProxySettings {
 protected:
  void SetUp() override {
    ProxySettings::SetUp();
    port_ = ServerPort();
    ASSERT_NE(port_, 0);
    base_ = "http://127.0.0.1:" + std::to_string(port_);
  }
  // The requests the test service logged since `from`.
  std::vector<std::string> LoggedSince(size_t from) {
    std::vector<std::string> lines = LoggedRequests();
    return std::vector<std::string>(lines.begin() + std::min(from, lines.size()), lines.end());
  }
  static int Count(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& line : lines) n += Contains(line, part) ? 1 : 0;
    return n;
  }
  // A script URL of its own each time: WinHTTP may keep the script it
  // fetched last, and each case must show its own fetch.
  std::string ScriptUrl(const std::string& path, const std::string& proxies) {
    return base_ + path + "?n=" + std::to_string(++scripts_) + proxies;
  }
  int port_ = 0;
  int scripts_ = 0;
  std::string base_;
};

TEST_F(ProxyDiscovery, RequestGoesThroughTheProxyTheScriptNames) {
  struct Case {
    const char* name;
    std::string query;
  };
  const std::string self = "127.0.0.1:" + std::to_string(port_);
  const Case cases[] = {
      {"one proxy", "&proxy=" + self},
      // A dead second proxy: only the first one may be used.
      {"two proxies", "&proxy=" + self + "&proxy=127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    Write(kFlagDirect | kFlagScript, "", ScriptUrl("/proxy.pac", c.query));
    size_t before = LoggedRequests().size();
    CHttpAgent agent;
    std::string out;
    // origin.test does not resolve: only a request through the proxy gets an answer.
    EXPECT_TRUE(agent.HttpGet(L"origin.test", 80, L"/hello", out, nullptr)) << c.name;
    EXPECT_EQ(out, "hello") << c.name;
    std::vector<std::string> logged = LoggedSince(before);
    // How often WinHTTP fetches the script is its own affair; it must have been fetched.
    EXPECT_GE(Count(logged, "\"target\": \"/proxy.pac"), 1) << c.name;
    EXPECT_EQ(Count(logged, "\"target\": \"http://origin.test:80/hello\""), 1) << c.name;
  }
}

TEST_F(ProxyDiscovery, DirectWhenTheScriptSaysSoOrCannotBeHad) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"script answers DIRECT", "/proxy.pac"},
      {"script missing", "/missing.pac"},
  };
  for (const Case& c : cases) {
    // The fixed proxy (nothing listens on port 1) is ignored once a script is set.
    Write(kFlagDirect | kFlagProxy | kFlagScript, "127.0.0.1:1", ScriptUrl(c.script, ""));
    size_t before = LoggedRequests().size();
    CHttpAgent agent;
    std::string out;
    EXPECT_TRUE(agent.HttpGet(L"127.0.0.1", static_cast<unsigned short>(port_), L"/hello", out,
                              nullptr))
        << c.name;
    EXPECT_EQ(out, "hello") << c.name;
    std::vector<std::string> logged = LoggedSince(before);
    EXPECT_GE(Count(logged, std::string("\"target\": \"") + c.script), 1) << c.name;
    EXPECT_EQ(Count(logged, "\"target\": \"/hello\""), 1) << c.name;
    EXPECT_EQ(Count(logged, "\"proxied\": true"), 0) << c.name;
  }
}

TEST_F(ProxyDiscovery, NoAutomaticConfigurationLeavesTheProxyEmpty) {
  Write(kFlagDirect, "", "");
  size_t before = LoggedRequests().size();
  CHttpAgent agent;
  // Nothing listens on port 1: the request only works if discovery emptied the host.
  ASSERT_TRUE(agent.SetProxy("127.0.0.1", 1, nullptr, nullptr, nullptr, true));
  std::string out;
  EXPECT_TRUE(agent.HttpGet(L"127.0.0.1", static_cast<unsigned short>(port_), L"/hello", out, nullptr));
  EXPECT_EQ(out, "hello");
  std::vector<std::string> logged = LoggedSince(before);
  EXPECT_EQ(Count(logged, "\"target\": \"/hello\""), 1);
  EXPECT_EQ(Count(logged, "\"proxied\": true"), 0);
}

TEST_F(ProxyDiscovery, DiscoveryRunsForEveryRequest) {
  std::string via_proxy = ScriptUrl("/proxy.pac", "&proxy=127.0.0.1:" + std::to_string(port_));
  std::string direct = ScriptUrl("/proxy.pac", "");
  Write(kFlagDirect | kFlagScript, "", via_proxy);
  size_t before = LoggedRequests().size();
  CHttpAgent agent;
  std::string out;
  ASSERT_TRUE(agent.HttpGet(L"origin.test", 80, L"/hello", out, nullptr));
  // The script now says DIRECT: the same agent must follow it on its next request.
  Write(kFlagDirect | kFlagScript, "", direct);
  EXPECT_FALSE(agent.HttpGet(L"origin.test", 80, L"/hello", out, nullptr));
  EXPECT_TRUE(agent.HttpGet(L"127.0.0.1", static_cast<unsigned short>(port_), L"/hello", out, nullptr));
  std::vector<std::string> logged = LoggedSince(before);
  EXPECT_GE(Count(logged, via_proxy.substr(base_.size()) + "\""), 1);
  EXPECT_GE(Count(logged, direct.substr(base_.size()) + "\""), 1);
  EXPECT_EQ(Count(logged, "\"proxied\": true"), 1);
}

// The downloader's unit requests use the proxy its probe discovered for the same URL,
// without discovering again: the script turns to DIRECT once the probe is done, and
// origin.test answers only through the proxy.
struct ScriptSwitch {
  ProxyDiscovery* test;
  std::string direct_script;
  int requests = 0;
};

void SwitchAfterProbe(const std::wstring&, const std::wstring&,
                      std::map<std::wstring, std::wstring>&, CHDownloader*, void* user,
                      std::wstring&) {
  auto* s = static_cast<ScriptSwitch*>(user);
  if (++s->requests == 2) s->test->WriteSettings(kFlagDirect | kFlagScript, "", s->direct_script);
}

TEST_F(ProxyDiscovery, DownloaderUnitsUseTheProxyTheProbeFound) {
  Write(kFlagDirect | kFlagScript, "",
        ScriptUrl("/proxy.pac", "&proxy=127.0.0.1:" + std::to_string(port_)));
  ScriptSwitch change{this, ScriptUrl("/proxy.pac", "")};
  wchar_t folder[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring target = std::wstring(folder) + L"gc_proxy_download.txt";
  DeleteFileW(target.c_str());
  DeleteFileW((target + L".itd").c_str());
  size_t before = LoggedRequests().size();
  {
    CHDownloader d;
    d.url = d.real_url = L"http://origin.test/hello";
    d.target_path = target;
    d.request_hook = &SwitchAfterProbe;
    d.hook_user = &change;
    d.StartDownload();
    d.WaitDownload();
    EXPECT_EQ(d.ErrorCode(), kDownloadOk);
  }
  EXPECT_EQ(change.requests, 2);  // the probe and the one unit
  std::string data;
  EXPECT_TRUE(ReadWholeFile(target, data));
  EXPECT_EQ(data, "hello");
  std::vector<std::string> logged = LoggedSince(before);
  EXPECT_EQ(Count(logged, "\"method\": \"HEAD\", \"target\": \"http://origin.test:80/hello\""), 1);
  EXPECT_EQ(Count(logged, "\"method\": \"GET\", \"target\": \"http://origin.test:80/hello\""), 1);
  DeleteFileW(target.c_str());
}

}  // namespace
