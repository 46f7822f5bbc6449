#include "ui/uir_pack.h"

#include <cstring>

namespace gc {
namespace {

uint32_t ReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void AppendU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

UirParseStatus ParseUirContainer(const void* data, size_t size, UirContainer* out) {
  *out = UirContainer();
  const auto* p = static_cast<const unsigned char*>(data);
  if (!p || size < 4 || std::memcmp(p, ".uir", 4) != 0) return UirParseStatus::kBadMagic;
  size_t pos = 4;
  // Every length is compared against what is left, never added to pos first,
  // so a huge value cannot wrap around on 32-bit builds.
  if (size - pos < 4) return UirParseStatus::kJsonTruncated;
  uint32_t json_len = ReadU32(p + pos);
  pos += 4;
  if (json_len > size - pos) return UirParseStatus::kJsonTruncated;
  const char* json = reinterpret_cast<const char*>(p + pos);
  const void* nul = std::memchr(json, 0, json_len);
  out->json.assign(json, nul ? static_cast<const char*>(nul) - json : json_len);
  pos += json_len;

  if (size - pos < 4) return UirParseStatus::kRecordsTruncated;
  out->declared_count = ReadU32(p + pos);
  pos += 4;
  for (uint32_t i = 0; i < out->declared_count; ++i) {
    if (size - pos < 8) return UirParseStatus::kRecordsTruncated;
    int32_t id = static_cast<int32_t>(ReadU32(p + pos));
    uint32_t len = ReadU32(p + pos + 4);
    if (len > size - pos - 8) return UirParseStatus::kRecordsTruncated;
    out->records[id].assign(reinterpret_cast<const char*>(p + pos + 8), len);
    pos += 8 + static_cast<size_t>(len);
  }
  return UirParseStatus::kOk;
}

std::string WriteUirContainer(const std::string& json,
                              const std::map<int32_t, std::string>& records) {
  std::string out(".uir");
  AppendU32(&out, static_cast<uint32_t>(json.size()));
  out += json;
  AppendU32(&out, static_cast<uint32_t>(records.size()));
  for (const auto& [id, payload] : records) {
    AppendU32(&out, static_cast<uint32_t>(id));
    AppendU32(&out, static_cast<uint32_t>(payload.size()));
    out += payload;
  }
  return out;
}

}  // namespace gc
