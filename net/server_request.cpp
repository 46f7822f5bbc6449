#include "net/server_request.h"

#include "base/text.h"
#include "gc_settings.h"
#include "net/aes_decryptor.h"
#include "net/http_agent.h"
#include "net/reply_unpack.h"

namespace {

constexpr size_t kIvBytes = 16;

gc::ServiceEndpoint EndpointOf(const char* host) {
  TextPool pool;
  return {ToWide(host, pool, kCodePageUtf8), static_cast<unsigned short>(gc_settings::kServerPort)};
}

}  // namespace

namespace gc {

ServiceEndpoint ConfigServiceEndpoint() { return EndpointOf(gc_settings::kConfigHost); }

ServiceEndpoint StatServiceEndpoint() { return EndpointOf(gc_settings::kStatHost); }

bool RequestServerJsonAt(const ServiceEndpoint& endpoint, const std::wstring& path, JValue& out,
                         bool encrypted) {
  std::string reply;
  {
    CHttpAgent agent;
    if (!agent.HttpGet(endpoint.host.c_str(), endpoint.port, path.c_str(), reply, nullptr))
      return false;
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
  return gc::RequestServerJsonAt({host, static_cast<unsigned short>(gc_settings::kServerPort)}, path,
                                 out, encrypted);
}
