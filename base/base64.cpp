#include "base/base64.h"

#include <cstdint>
#include <cstring>

namespace gc {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64EncodeBytes(const void* data, size_t size) {
  std::string out;
  if (!data || size == 0) return out;
  const auto* bytes = static_cast<const unsigned char*>(data);
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  size_t rest = size - i;
  if (rest > 0) {
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::string Base64DecodeBytes(const char* text) {
  std::string out;
  if (!text) return out;
  uint32_t bits = 0;
  int count = 0;  // sextets collected in bits
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    int sextet = SextetOf(c);
    if (sextet < 0) break;  // "=" or a stray byte: the data ends here
    bits = (bits << 6) | static_cast<uint32_t>(sextet);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) {
    out += static_cast<char>((bits >> 4) & 0xFF);
  } else if (count == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

}  // namespace gc

const char* Base64Encode(TextPool& pool, const char* text) {
  if (!text || !*text) return "";
  std::string encoded = gc::Base64EncodeBytes(text, std::strlen(text));
  return pool.CopyBytes(encoded.data(), encoded.size());
}

const char* Base64Decode(const char* text, TextPool& pool) {
  if (!text || !*text) return "";
  std::string decoded = gc::Base64DecodeBytes(text);
  return pool.CopyBytes(decoded.data(), decoded.size());
}
