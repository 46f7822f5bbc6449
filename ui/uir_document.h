// The loaded content of a skin pack without any Windows types: the JSON
// document, the record table (category -> id -> payload) rebuilt from "res",
// and the path lookups and value conversions the resource answers with.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/json.h"
#include "ui/uir_pack.h"

namespace gc {

struct UirRect { int v[4] = {0, 0, 0, 0}; };
struct UirPoint { int x = 0, y = 0; };

class UirDocument {
 public:
  // Replaces document and record table from a parsed container. Records no
  // "res" entry lists become unreachable. Invalid JSON leaves a null document.
  void Load(const UirContainer& container);
  void Clear();

  const JValue& document() const { return doc_; }

  // Node at a "/"-separated path below `base` (below "cfg" when null).
  const JValue* Find(const char* path, const JValue* base) const;
  // JSON integer at the path (low 32 bits), else 0.
  int GetInt(const char* path, const JValue* base) const;
  // Array of exactly four / two / three elements converted with ToInt, else zeros.
  UirRect GetRect(const char* path, const JValue* base) const;
  UirPoint GetPoint(const char* path, const JValue* base) const;
  // r + 256·g + 65536·b from [r, g, b], else 0.
  uint32_t GetColor(const char* path, const JValue* base) const;
  // Payload of (category, id); false and `out` empty when unlisted or empty.
  bool GetBlob(const char* category, int id, std::string& out) const;

 private:
  JValue doc_;
  std::map<std::string, std::map<int32_t, std::string>> table_;
};

// Portable view of a font description record: the non-zero members and the
// face name that override the system font. `face` is UTF-8; it is left empty
// when the name has more than 31 characters (it cannot be a real face name).
struct UirFontDesc {
  int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  int32_t italic = 0, underline = 0, strike_out = 0, char_set = 0, out_precision = 0;
  int32_t clip_precision = 0, quality = 0, pitch_and_family = 0;
  std::string face;
};
// Parses a font payload; "null", unparsable text or a non-object gives all zeros.
UirFontDesc ParseUirFontDesc(const std::string& payload);

}  // namespace gc
