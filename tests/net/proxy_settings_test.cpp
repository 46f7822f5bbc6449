// The proxy settings text from the user's Internet settings, written as the
// "DefaultConnectionSettings" blob that WinHTTP reads for the current user.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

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

TEST_F(ProxySettings, AgentAppliesFixedProxy) {
  // The test service serves absolute request URIs, so it can stand in as the proxy.
  const char* build = std::getenv("GC_BINARY_DIR");
  std::ifstream in(std::string("Z:") + (build ? build : "") + "/net-servers/server.port");
  int port = 0;
  in >> port;
  ASSERT_NE(port, 0);
  Write(kFlagDirect | kFlagProxy, "127.0.0.1:" + std::to_string(port), "");
  CHttpAgent agent;
  std::string out;
  // origin.test does not resolve: only a request through the proxy gets an answer.
  EXPECT_TRUE(agent.HttpGet(L"origin.test", 80, L"/hello", out, nullptr));
  EXPECT_EQ(out, "hello");
}

}  // namespace
