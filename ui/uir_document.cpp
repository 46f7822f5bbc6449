#include "ui/uir_document.h"

#include <cstring>
#include <vector>

namespace gc {
namespace {

// Array of exactly n elements converted with ToInt; false otherwise.
bool ReadInts(const JValue* node, int n, int* out) {
  if (!node || node->Kind() != JValue::kArray || node->Size() != n) return false;
  for (int i = 0; i < n; ++i) out[i] = node->Get(i).ToInt();
  return true;
}

// UTF-16 length of a UTF-8 text: what the face name occupies in a logical font.
size_t Utf16Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += (c >= 0xF0) ? 2 : 1;          // four-byte sequences need a surrogate pair
  }
  return n;
}

}  // namespace

void UirDocument::Clear() {
  doc_.Clear();
  table_.clear();
}

void UirDocument::Load(const UirContainer& container) {
  Clear();
  if (!ParseJson(container.json.c_str(), doc_)) doc_.Clear();
  const JValue::Object* res = doc_.Get("res").AsObject();
  if (!res) return;
  for (const auto& [category, entries] : *res) {
    const JValue::Array* list = entries.AsArray();
    if (!list) continue;
    for (const JValue& entry : *list) {
      int32_t id = static_cast<int32_t>(entry.Get("id").ToInt64());
      auto it = container.records.find(id);
      if (it != container.records.end()) table_[category][id] = it->second;
    }
  }
}

const JValue* UirDocument::Find(const char* path, const JValue* base) const {
  const JValue* node = base;
  if (!node) {
    if (!doc_.HasMember("cfg")) return nullptr;
    node = &doc_.Get("cfg");
  }
  if (!path) return node;
  const char* p = path;
  while (*p) {
    const char* slash = std::strchr(p, '/');
    size_t len = slash ? static_cast<size_t>(slash - p) : std::strlen(p);
    if (len > 0) {
      std::string segment(p, len);
      if (!node->HasMember(segment)) return nullptr;
      node = &node->Get(segment);
    }
    p += len;
    if (*p == '/') ++p;
  }
  return node;
}

int UirDocument::GetInt(const char* path, const JValue* base) const {
  const JValue* node = Find(path, base);
  return node && node->Kind() == JValue::kInteger ? node->ToInt() : 0;
}

UirRect UirDocument::GetRect(const char* path, const JValue* base) const {
  UirRect r;
  if (!ReadInts(Find(path, base), 4, r.v)) r = UirRect();
  return r;
}

UirPoint UirDocument::GetPoint(const char* path, const JValue* base) const {
  int v[2] = {0, 0};
  UirPoint p;
  if (ReadInts(Find(path, base), 2, v)) {
    p.x = v[0];
    p.y = v[1];
  }
  return p;
}

uint32_t UirDocument::GetColor(const char* path, const JValue* base) const {
  int v[3] = {0, 0, 0};
  if (!ReadInts(Find(path, base), 3, v)) return 0;
  return static_cast<uint32_t>(v[0]) + 256u * static_cast<uint32_t>(v[1]) +
         65536u * static_cast<uint32_t>(v[2]);
}

bool UirDocument::GetBlob(const char* category, int id, std::string& out) const {
  out.clear();
  auto cat = table_.find(category ? category : "");
  if (cat == table_.end()) return false;
  auto rec = cat->second.find(id);
  if (rec == cat->second.end()) return false;
  out = rec->second;
  return !out.empty();
}

UirFontDesc ParseUirFontDesc(const std::string& payload) {
  UirFontDesc d;
  JValue v;
  if (!ParseJson(payload.c_str(), v) || v.Kind() != JValue::kObject) return d;
  struct Field {
    const char* name;
    int32_t UirFontDesc::*member;
  };
  static const Field kFields[] = {
      {"Height", &UirFontDesc::height},
      {"Width", &UirFontDesc::width},
      {"Escapement", &UirFontDesc::escapement},
      {"Orientation", &UirFontDesc::orientation},
      {"Weight", &UirFontDesc::weight},
      {"Italic", &UirFontDesc::italic},
      {"Underline", &UirFontDesc::underline},
      {"StrikeOut", &UirFontDesc::strike_out},
      {"CharSet", &UirFontDesc::char_set},
      {"OutPrecision", &UirFontDesc::out_precision},
      {"ClipPrecision", &UirFontDesc::clip_precision},
      {"Quality", &UirFontDesc::quality},
      {"PitchAndFamily", &UirFontDesc::pitch_and_family},
  };
  for (const Field& f : kFields) d.*f.member = v.Get(f.name).ToInt();
  std::string face = v.Get("FaceName").ToText();
  if (Utf16Length(face) <= 31) d.face = face;
  return d;
}

}  // namespace gc
