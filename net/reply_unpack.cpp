#include "net/reply_unpack.h"

#include <zlib.h>

bool UnpackReply(const std::string& packed, std::string& json) {
  if (packed.size() < 4) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(packed.data());
  uint32_t announced = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  if (announced == 0 || announced > gc::kMaxUnpackedReply) return false;
  std::string text(announced, '\0');
  uLongf length = announced;
  if (uncompress(reinterpret_cast<Bytef*>(&text[0]), &length, p + 4,
                 static_cast<uLong>(packed.size() - 4)) != Z_OK) {
    return false;
  }
  if (length == 0) return false;
  text.resize(length);
  json.swap(text);
  return true;
}
