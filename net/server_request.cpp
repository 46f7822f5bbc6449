#include "net/server_request.h"

#include "gc_settings.h"
#include "net/aes_decryptor.h"
#include "net/http_agent.h"
#include "net/reply_unpack.h"

namespace {

constexpr size_t kIvBytes = 16;

std::wstring& OverrideHost() {
  static std::wstring host;
  return host;
}
unsigned short g_override_port = 0;

}  // namespace

namespace gc {

void SetServiceEndpointOverride(const std::wstring& host, unsigned short port) {
  OverrideHost() = host;
  g_override_port = port;
}

bool RequestServerJsonAt(const std::wstring& host, unsigned short port, const std::wstring& path,
                         JValue& out, bool encrypted) {
  std::string reply;
  {
    CHttpAgent agent;
    if (!agent.HttpGet(host.c_str(), port, path.c_str(), reply, nullptr)) return false;
  }
  if (encrypted) {
    if (reply.size() <= kIvBytes) return false;
    std::string iv = reply.substr(reply.size() - kIvBytes);
    std::string plain;
    CHAesDecryptor decryptor(gc_settings::kAesKeyText, iv);
    if (!decryptor.Decrypt(reply.substr(0, reply.size() - kIvBytes), plain)) return false;
    reply.swap(plain);
  }
  if (reply.empty()) return true;
  std::string json;
  if (!UnpackReply(reply, json)) return false;
  return ParseJson(json.c_str(), out);
}

}  // namespace gc

bool RequestServerJson(const std::wstring& host, const std::wstring& path, JValue& out,
                       bool encrypted) {
  if (!OverrideHost().empty()) {
    return gc::RequestServerJsonAt(OverrideHost(), g_override_port, path, out, encrypted);
  }
  return gc::RequestServerJsonAt(host, static_cast<unsigned short>(gc_settings::kServerPort), path,
                                 out, encrypted);
}
