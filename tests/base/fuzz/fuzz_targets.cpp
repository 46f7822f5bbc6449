#include "tests/base/fuzz/fuzz_targets.h"

#include <cstring>

#include "base/base64.h"
#include "base/json.h"

namespace gc {

namespace {

// Whether a written JSON text holds a "\u" escape (not an escaped backslash before a u).
bool HasUnicodeEscape(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] == 'u') return true;
    ++i;  // skip the escaped byte
  }
  return false;
}

}  // namespace

std::string CheckJsonInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // read up to its first NUL
  JValue value;
  JsonError error;
  if (!ParseJson(text.c_str(), value, &error)) {
    if (error.message.empty()) return "failure without a message";
    if (error.position > std::strlen(text.c_str())) return "error position past the text";
    return std::string();
  }
  // Every written text must read back. It need not be the same value: "-0"
  // reads back as an integer, and a "\u" carried through a text is decoded
  // (possibly into a NUL that cuts the text). Once a written text holds no
  // "\u" escape, though, reading and writing it again must change nothing.
  std::string first = WriteJson(value);
  JValue again;
  if (!ParseJson(first.c_str(), again)) return "compact output does not read back: " + first;
  std::string second = WriteJson(again);
  JValue third;
  if (!ParseJson(second.c_str(), third)) return "second output does not read back: " + second;
  std::string third_text = WriteJson(third);
  if (!HasUnicodeEscape(second) && third_text != second) return "output does not settle: " + second;
  JValue styled;
  std::string styled_text = WriteStyledJson(again);
  if (!ParseJson(styled_text.c_str(), styled)) return "styled output does not read back: " + styled_text;
  if (WriteJson(styled) != third_text) return "styled output reads differently: " + styled_text;
  return std::string();
}

std::string CheckBase64Input(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string decoded = Base64DecodeBytes(text.c_str());
  if (decoded.size() > size) return "more bytes out than characters in";
  std::string encoded = Base64EncodeBytes(decoded.data(), decoded.size());
  if (Base64DecodeBytes(encoded.c_str()) != decoded) return "round trip changed the bytes";
  return std::string();
}

}  // namespace gc
