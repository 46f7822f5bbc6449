#include "base/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

char* CopyText(const char* text) {
  size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

// Truncates toward zero and saturates at the target's limits; NaN gives 0.
template <typename Int>
Int TruncateReal(double value) {
  if (std::isnan(value)) return 0;
  // Both limits are exact powers of two in a double, so the comparisons are exact.
  const double upper = -static_cast<double>(std::numeric_limits<Int>::min());
  if (value >= upper) return std::numeric_limits<Int>::max();
  if (value <= -upper) return std::numeric_limits<Int>::min();
  return static_cast<Int>(value);
}

int32_t LowBits(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Value

JValue::JValue(const char* text) : type_(kString), text_(text ? CopyText(text) : nullptr) {}

JValue::JValue(const JValue& other) : type_(kNull), integer_(0) { CopyFrom(other); }

JValue::JValue(JValue&& other) noexcept : type_(other.type_), integer_(0) {
  std::memcpy(&integer_, &other.integer_, sizeof integer_);
  other.type_ = kNull;
  other.integer_ = 0;
}

void JValue::CopyFrom(const JValue& other) {
  switch (other.type_) {
    case kArray:
      array_ = other.array_ ? new Array(*other.array_) : nullptr;
      break;
    case kObject:
      object_ = other.object_ ? new Object(*other.object_) : nullptr;
      break;
    case kString:
      text_ = other.text_ ? CopyText(other.text_) : nullptr;
      break;
    case kReal:
      real_ = other.real_;
      break;
    default:
      integer_ = other.integer_;
      break;
  }
  type_ = other.type_;
}

JValue& JValue::operator=(const JValue& other) {
  if (this == &other) return *this;
  // Copy before clearing: other may live inside this value's own tree.
  JValue copy(other);
  return *this = std::move(copy);
}

JValue& JValue::operator=(JValue&& other) noexcept {
  if (this == &other) return *this;
  // Steal first: other may live inside this value's own tree.
  Type type = other.type_;
  unsigned char payload[sizeof integer_];
  std::memcpy(payload, &other.integer_, sizeof payload);
  other.type_ = kNull;
  other.integer_ = 0;
  Clear();
  type_ = type;
  std::memcpy(&integer_, payload, sizeof payload);
  return *this;
}

void JValue::Clear() noexcept {
  switch (type_) {
    case kArray:
      delete array_;
      break;
    case kObject:
      delete object_;
      break;
    case kString:
      delete[] text_;
      break;
    default:
      break;
  }
  type_ = kNull;
  integer_ = 0;
}

int32_t JValue::ToInt() const {
  switch (type_) {
    case kInteger:
      return LowBits(integer_);
    case kBoolean:
      return integer_ != 0 ? 1 : 0;
    case kReal:
      return TruncateReal<int32_t>(real_);
    case kString:
      return LowBits(text_ ? std::strtoll(text_, nullptr, 10) : 0);
    default:
      return 0;
  }
}

int64_t JValue::ToInt64() const {
  switch (type_) {
    case kInteger:
      return integer_;
    case kBoolean:
      return integer_ != 0 ? 1 : 0;
    case kReal:
      // Same as a 32-bit truncation inside that range; beyond it the full
      // 64-bit value is kept rather than cut to 32 bits.
      return TruncateReal<int64_t>(real_);
    case kString:
      return text_ ? std::strtoll(text_, nullptr, 10) : 0;
    default:
      return 0;
  }
}

double JValue::ToDouble() const {
  switch (type_) {
    case kInteger:
      return static_cast<double>(integer_);
    case kBoolean:
      return integer_ != 0 ? 1.0 : 0.0;
    case kReal:
      return real_;
    case kString:
      return text_ ? std::strtod(text_, nullptr) : 0.0;
    default:
      return 0.0;
  }
}

bool JValue::ToBool() const {
  switch (type_) {
    case kInteger:
      return integer_ != 0;
    case kBoolean:
      return integer_ != 0;
    case kReal:
      return real_ != 0.0;  // NaN gives true
    case kArray:
    case kObject:
      return Size() > 0;
    case kString:
      return text_ && text_[0] != '\0';
    default:
      return false;
  }
}

const char* JValue::ToText() const {
  return type_ == kString && text_ ? text_ : "";
}

int JValue::Size() const {
  if (type_ == kArray && array_) return static_cast<int>(array_->size());
  if (type_ == kObject && object_) return static_cast<int>(object_->size());
  return 0;
}

JValue& JValue::Item(int index) {
  if (index < 0) index = 0;
  if (type_ != kArray || !array_) {
    Array* fresh = new Array();
    Clear();
    type_ = kArray;
    array_ = fresh;
  }
  size_t needed = static_cast<size_t>(index) + 1;
  if (array_->size() < needed) array_->resize(needed);
  return (*array_)[static_cast<size_t>(index)];
}

JValue& JValue::Member(const char* name) {
  if (!name) name = "";
  if (type_ == kObject && object_) {
    auto found = object_->find(name);
    if (found != object_->end()) return found->second;
  } else {
    Object* fresh = new Object();
    Clear();
    type_ = kObject;
    object_ = fresh;
  }
  return (*object_)[name];
}

const JValue& JValue::Get(const char* name) const {
  if (type_ != kObject || !object_ || !name) return Null();
  auto found = object_->find(name);
  return found == object_->end() ? Null() : found->second;
}

const JValue& JValue::Get(int index) const {
  if (type_ != kArray || !array_ || index < 0 || static_cast<size_t>(index) >= array_->size()) {
    return Null();
  }
  return (*array_)[static_cast<size_t>(index)];
}

bool JValue::HasMember(const char* name) const {
  return type_ == kObject && object_ && name && object_->count(name) != 0;
}

bool JValue::MemberNames(std::vector<std::string>& list) const {
  if (type_ != kObject || !object_) return false;
  list.reserve(list.size() + object_->size());
  for (const auto& member : *object_) list.push_back(member.first);
  return true;
}

const JValue& JValue::Null() {
  static const JValue null_value;
  return null_value;
}

JValue JValue::OfType(Type type) {
  JValue value;
  value.type_ = type;  // absent containers and text read as empty
  value.integer_ = 0;
  return value;
}

// ---------------------------------------------------------------------------
// Reader

namespace {

enum TokenType {
  kTokenEnd,
  kTokenObjectBegin,
  kTokenObjectEnd,
  kTokenArrayBegin,
  kTokenArrayEnd,
  kTokenString,
  kTokenNumber,
  kTokenTrue,
  kTokenFalse,
  kTokenNull,
  kTokenArraySeparator,
  kTokenMemberSeparator,
  kTokenError,
};

struct Token {
  TokenType type = kTokenError;
  const char* start = nullptr;
  const char* end = nullptr;
};

constexpr size_t kMaxRealToken = 512;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a four-byte field the way a "%x" scan would: leading white space, an
// optional sign and an optional "0x" are accepted; reading stops at the first
// byte that is not a hexadecimal digit. False when no digit is read.
bool ScanHexField(const char* field, size_t length, uint32_t* result) {
  size_t i = 0;
  while (i < length && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < length && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  if (i + 2 < length && field[i] == '0' && (field[i + 1] == 'x' || field[i + 1] == 'X') &&
      HexDigit(field[i + 2]) >= 0) {
    i += 2;
  }
  uint32_t value = 0;
  bool any = false;
  for (; i < length && HexDigit(field[i]) >= 0; ++i) {
    value = value * 16 + static_cast<uint32_t>(HexDigit(field[i]));
    any = true;
  }
  if (!any) return false;
  *result = negative ? 0u - value : value;
  return true;
}

void AppendUtf8(uint32_t code_point, std::string& out) {
  if (code_point <= 0x7F) {
    out += static_cast<char>(code_point);
  } else if (code_point <= 0x7FF) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

class Reader {
 public:
  Reader(const char* text, size_t length) : begin_(text), end_(text + length), current_(text) {}

  bool Parse(JValue& root) { return ReadValue(root, 0); }

  const std::string& message() const { return message_; }
  size_t position() const { return static_cast<size_t>(error_at_ - begin_); }

 private:
  bool Fail(const std::string& message, const char* where) {
    message_ = message;
    error_at_ = where;
    return false;
  }

  char NextByte() { return current_ < end_ ? *current_++ : '\0'; }

  void SkipBlanks() {
    while (current_ < end_ && IsBlank(*current_)) ++current_;
  }

  void SkipComment() {
    if (current_ == end_) return;  // an introducer at the end stands alone
    char form = *current_++;
    if (form == '*') {
      while (current_ < end_) {
        if (*current_ == '*' && current_ + 1 < end_ && current_[1] == '/') {
          current_ += 2;
          return;
        }
        ++current_;
      }
    } else if (form == '/') {
      while (current_ < end_) {
        char c = *current_++;
        if (c == '\r' || c == '\n') return;
      }
    }
    // Any other byte after the introducer has been consumed and is ignored.
  }

  bool Match(const char* rest, size_t length) {
    if (static_cast<size_t>(end_ - current_) < length || std::memcmp(current_, rest, length) != 0) {
      return false;
    }
    current_ += length;
    return true;
  }

  void ReadToken(Token& token) {
    for (;;) {
      SkipBlanks();
      token.start = current_;
      char c = NextByte();
      switch (c) {
        case '\0':
          token.type = kTokenEnd;
          break;
        case '{':
          token.type = kTokenObjectBegin;
          break;
        case '}':
          token.type = kTokenObjectEnd;
          break;
        case '[':
          token.type = kTokenArrayBegin;
          break;
        case ']':
          token.type = kTokenArrayEnd;
          break;
        case ',':
          token.type = kTokenArraySeparator;
          break;
        case ':':
          token.type = kTokenMemberSeparator;
          break;
        case '"':
          token.type = ReadStringToken() ? kTokenString : kTokenError;
          break;
        case 't':
          token.type = Match("rue", 3) ? kTokenTrue : kTokenError;
          break;
        case 'f':
          token.type = Match("alse", 4) ? kTokenFalse : kTokenError;
          break;
        case 'n':
          token.type = Match("ull", 3) ? kTokenNull : kTokenError;
          break;
        case '#':
        case '/':
        case ';':
          SkipComment();
          continue;
        default:
          if (c == '-' || (c >= '0' && c <= '9')) {
            while (current_ < end_ && ((*current_ >= '0' && *current_ <= '9') || *current_ == '.' ||
                                       *current_ == 'e' || *current_ == 'E' || *current_ == '+' ||
                                       *current_ == '-')) {
              ++current_;
            }
            token.type = kTokenNumber;
          } else {
            token.type = kTokenError;
          }
          break;
      }
      token.end = current_;
      return;
    }
  }

  // After the opening quote: true when an unescaped closing quote was found.
  bool ReadStringToken() {
    while (current_ < end_) {
      char c = *current_++;
      if (c == '\\') {
        if (current_ < end_) ++current_;
      } else if (c == '"') {
        return true;
      }
    }
    return false;
  }

  bool ReadValue(JValue& target, int depth) {
    Token token;
    ReadToken(token);
    switch (token.type) {
      case kTokenNull:
        target = JValue();
        return true;
      case kTokenTrue:
        target = JValue(true);
        return true;
      case kTokenFalse:
        target = JValue(false);
        return true;
      case kTokenNumber:
        return DecodeNumber(token, target);
      case kTokenString: {
        std::string text;
        if (!DecodeString(token, text)) return false;
        target = JValue(text.c_str());
        return true;
      }
      case kTokenArrayBegin:
      case kTokenObjectBegin:
        if (depth >= gc::kMaxJsonDepth) {
          return Fail("Too deeply nested: more than " + std::to_string(gc::kMaxJsonDepth) +
                          " arrays or objects.",
                      token.start);
        }
        return token.type == kTokenArrayBegin ? ReadArray(target, depth + 1)
                                              : ReadObject(target, depth + 1);
      default:
        return Fail("Syntax error: value, object or array expected.", token.start);
    }
  }

  bool ReadObject(JValue& target, int depth) {
    target = JValue::OfType(JValue::kObject);
    Token token;
    for (;;) {
      ReadToken(token);
      if (token.type == kTokenObjectEnd) return true;
      if (token.type != kTokenString) return Fail("Missing '}' or object member name", token.start);
      std::string name;
      if (!DecodeString(token, name)) return false;
      ReadToken(token);
      if (token.type != kTokenMemberSeparator) {
        return Fail("Missing ':' after object member name", token.start);
      }
      if (!ReadValue(target.Member(name.c_str()), depth)) return false;
      ReadToken(token);
      if (token.type == kTokenObjectEnd) return true;
      if (token.type != kTokenArraySeparator) {
        return Fail("Missing ',' or '}' in object declaration", token.start);
      }
    }
  }

  bool ReadArray(JValue& target, int depth) {
    target = JValue::OfType(JValue::kArray);
    SkipBlanks();
    if (current_ < end_ && *current_ == ']') {
      ++current_;
      return true;
    }
    Token token;
    for (int index = 0;; ++index) {
      if (!ReadValue(target.Item(index), depth)) return false;
      ReadToken(token);
      if (token.type == kTokenArrayEnd) return true;
      if (token.type != kTokenArraySeparator) {
        return Fail("Missing ',' or ']' in array declaration", token.start);
      }
    }
  }

  bool DecodeNumber(const Token& token, JValue& target) {
    const char* p = token.start;
    bool negative = *p == '-';
    if (negative) ++p;
    for (const char* q = p; q < token.end; ++q) {
      if (*q >= '0' && *q <= '9') continue;
      if (*q == '.' || *q == 'e' || *q == 'E') return DecodeReal(token, target);
      return Fail("'" + std::string(token.start, token.end) + "' is not a number.", token.start);
    }
    // Wraps modulo 2^64 like the stored files' writers expect: 2^63 reads as -2^63.
    uint64_t value = 0;
    for (; p < token.end; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (negative) value = 0 - value;
    target = JValue(static_cast<int64_t>(value));
    return true;
  }

  bool DecodeReal(const Token& token, JValue& target) {
    size_t length = static_cast<size_t>(token.end - token.start);
    if (length <= kMaxRealToken) {
      // Locale-free, and it stops at the first byte it cannot use ("1.5-3" is 1.5).
      double value = 0;
      auto result = std::from_chars(token.start, token.end, value);
      if (result.ec == std::errc()) {
        target = JValue(value);
        return true;
      }
      if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity, underflow zero, as the C library would.
        char buffer[kMaxRealToken + 1];
        std::memcpy(buffer, token.start, length);
        buffer[length] = '\0';
        target = JValue(std::strtod(buffer, nullptr));
        return true;
      }
    }
    return Fail("'" + std::string(token.start, token.end) + "' is too large or not a number.",
                token.start);
  }

  bool DecodeString(const Token& token, std::string& out) {
    out.clear();
    out.reserve(static_cast<size_t>(token.end - token.start));
    const char* p = token.start + 1;
    const char* end = token.end - 1;  // the closing quote
    while (p < end) {
      char c = *p++;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p == end) return Fail("Empty escape sequence in string", p);
      char escape = *p++;
      switch (escape) {
        case '"':
        case '/':
        case '\\':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t code_point = 0;
          if (end - p < 4 || !ScanHexField(p, 4, &code_point)) {
            return Fail("Bad escape sequence in string", p);
          }
          p += 4;
          AppendUtf8(code_point, out);
          break;
        }
        default:
          return Fail("Bad escape sequence in string", p);
      }
    }
    return true;
  }

  const char* begin_;
  const char* end_;
  const char* current_;
  std::string message_;
  const char* error_at_ = nullptr;
};

}  // namespace

bool ParseJson(const char* text, JValue& value) { return ParseJson(text, value, nullptr); }

bool ParseJson(const char* text, JValue& value, gc::JsonError* error) {
  if (!text) {
    if (error) *error = gc::JsonError{"No text.", 0};
    return false;
  }
  Reader reader(text, std::strlen(text));
  if (reader.Parse(value)) return true;
  if (error) *error = gc::JsonError{reader.message(), reader.position()};
  return false;
}

// ---------------------------------------------------------------------------
// Writers

namespace {

// The bytes the quoting rule writes as a two-byte escape.
bool WrittenAsEscape(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t':
      return true;
    default:
      return false;
  }
}

bool NeedsEscape(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (WrittenAsEscape(*p)) return true;
  }
  return false;
}

// Whether the four bytes after a "\u" in a text may be written unchanged: only
// when the reader will take them as an escape again. Anything else (as in the
// path "D:\upload") gets its backslash doubled, or the written text would not
// read back at all.
bool PassesThrough(const char* hex) {
  for (int i = 0; i < 4; ++i) {
    // Missing, or written differently from how it stands.
    if (hex[i] == '\0' || WrittenAsEscape(hex[i])) return false;
  }
  uint32_t ignored;
  return ScanHexField(hex, 4, &ignored);
}

void AppendQuoted(const char* text, std::string& out) {
  if (!NeedsEscape(text)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  out.reserve(out.size() + std::strlen(text) * 2 + 3);
  out += '"';
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '"':
        out += "\\\"";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        // An escape already in the text passes through: "\u0041" stays as it is.
        if (p[1] == 'u' && PassesThrough(p + 2)) {
          out += "\\u";
          ++p;
        } else {
          out += "\\\\";
        }
        break;
      default:
        out += *p;
        break;
    }
  }
  out += '"';
}

std::string Quoted(const char* text) {
  std::string out;
  AppendQuoted(text, out);
  return out;
}

void AppendInteger(int64_t value, std::string& out) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendReal(double value, std::string& out) {
  // "%g" would give "inf" and "nan", which no reader accepts; these forms read back.
  if (std::isnan(value)) {
    out += "null";
  } else if (std::isinf(value)) {
    out += value > 0 ? "1e+9999" : "-1e+9999";
  } else {
    char buffer[512];
    // Same text as "%g" in the C locale, whatever the process locale is.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
  }
}

// The text of a value that is neither a non-empty array nor a non-empty object.
void AppendScalar(const JValue& value, std::string& out) {
  switch (value.Kind()) {
    case JValue::kNull:
      out += "null";
      break;
    case JValue::kInteger:
      AppendInteger(value.ToInt64(), out);
      break;
    case JValue::kBoolean:
      out += value.ToBool() ? "true" : "false";
      break;
    case JValue::kReal:
      AppendReal(value.ToDouble(), out);
      break;
    case JValue::kString:
      AppendQuoted(value.ToText(), out);
      break;
    case JValue::kArray:
      out += "[]";
      break;
    case JValue::kObject:
      out += "{}";
      break;
  }
}

void WriteCompact(const JValue& value, std::string& out) {
  if (const JValue::Array* array = value.AsArray(); array && !array->empty()) {
    out += '[';
    for (size_t i = 0; i < array->size(); ++i) {
      if (i) out += ',';
      WriteCompact((*array)[i], out);
    }
    out += ']';
  } else if (const JValue::Object* object = value.AsObject(); object && !object->empty()) {
    out += '{';
    bool first = true;
    for (const auto& member : *object) {
      if (!first) out += ',';
      first = false;
      AppendQuoted(member.first.c_str(), out);
      out += ':';
      WriteCompact(member.second, out);
    }
    out += '}';
  } else {
    AppendScalar(value, out);
  }
}

class StyledWriter {
 public:
  std::string Write(const JValue& root) {
    WriteValue(root);
    out_ += '\n';
    return std::move(out_);
  }

 private:
  static constexpr size_t kMaxElementsOnOneLine = 24;
  static constexpr size_t kRightMargin = 74;

  void PushValue(const std::string& text) {
    if (divert_) {
      pending_.push_back(text);
    } else {
      out_ += text;
    }
  }

  void WriteIndented(const std::string& text) {
    out_ += '\n';
    out_ += indent_;
    out_ += text;
  }

  void WriteValue(const JValue& value) {
    const JValue::Array* array = value.AsArray();
    const JValue::Object* object = value.AsObject();
    if (array && !array->empty()) {
      WriteArray(*array);
    } else if (object && !object->empty()) {
      WriteIndented("{");
      indent_ += '\t';
      bool first = true;
      for (const auto& member : *object) {
        if (!first) out_ += ',';
        first = false;
        WriteIndented(Quoted(member.first.c_str()) + " : ");
        WriteValue(member.second);
      }
      indent_.pop_back();
      WriteIndented("}");
    } else {
      std::string text;
      AppendScalar(value, text);
      PushValue(text);
    }
  }

  void WriteArray(const JValue::Array& array) {
    bool multi_line = IsMultiLine(array);
    // The decision may have filled the pending list with every element's text.
    std::vector<std::string> texts;
    texts.swap(pending_);
    if (multi_line) {
      WriteIndented("[");
      indent_ += '\t';
      for (size_t i = 0; i < array.size(); ++i) {
        if (i) out_ += ',';
        out_ += '\n';
        out_ += indent_;
        if (!texts.empty()) {
          out_ += texts[i];
        } else {
          WriteValue(array[i]);
        }
      }
      indent_.pop_back();
      WriteIndented("]");
    } else {
      std::string line = "[ ";
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i) line += ", ";
        line += texts[i];
      }
      line += " ]";
      PushValue(line);
    }
  }

  bool IsMultiLine(const JValue::Array& array) {
    pending_.clear();
    if (array.size() > kMaxElementsOnOneLine) return true;
    for (const JValue& element : array) {
      if (element.Size() > 0) return true;  // a non-empty array or object
    }
    divert_ = true;
    for (const JValue& element : array) WriteValue(element);
    divert_ = false;
    size_t length = 2 * array.size() + 2;
    for (const std::string& text : pending_) length += text.size();
    return length > kRightMargin;
  }

  std::string out_;
  std::string indent_;
  std::vector<std::string> pending_;
  bool divert_ = false;
};

}  // namespace

std::string WriteJson(const JValue& value) {
  std::string out;
  WriteJson(value, out);
  return out;
}

const char* WriteJson(const JValue& value, std::string& out) {
  out.clear();
  WriteCompact(value, out);
  out += '\n';
  return out.c_str();
}

std::string WriteStyledJson(const JValue& value) { return StyledWriter().Write(value); }
