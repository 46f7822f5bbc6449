// JValue: the one JSON document type, with its reader and two writers.
//
// Text is bytes throughout (UTF-8 by convention); the reader turns \u escapes
// into UTF-8 and copies every other byte unchanged. The accepted dialect is
// looser than strict JSON: comments ('#', "//", "/* */", ';'), a trailing
// comma in objects, anything after the first value ignored. Reals are written
// with six significant digits, so an integral real reads back as an integer.
//
// Mutable lookups (Member, Item) create what is missing; Get and the To*
// conversions never change a value. Trees are not synchronised: one thread at
// a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class JValue {
 public:
  // The kinds in their fixed order; the numbers are never stored anywhere.
  enum Type { kNull = 0, kInteger, kBoolean, kReal, kArray, kObject, kString };

  using Array = std::vector<JValue>;
  using Object = std::map<std::string, JValue>;  // byte-wise key order

  constexpr JValue() noexcept : type_(kNull), integer_(0) {}
  JValue(bool value) noexcept : type_(kBoolean), integer_(value ? 1 : 0) {}
  JValue(int value) noexcept : type_(kInteger), integer_(value) {}
  JValue(unsigned value) noexcept : type_(kInteger), integer_(value) {}
  JValue(long value) noexcept : type_(kInteger), integer_(value) {}
  JValue(unsigned long value) noexcept
      : type_(kInteger), integer_(static_cast<int64_t>(value)) {}
  JValue(long long value) noexcept : type_(kInteger), integer_(value) {}
  // Wraps modulo 2^64: there is no unsigned kind.
  JValue(unsigned long long value) noexcept
      : type_(kInteger), integer_(static_cast<int64_t>(value)) {}
  JValue(double value) noexcept : type_(kReal), real_(value) {}
  // A string value holding a copy up to the first NUL; a null pointer gives a
  // string value without text (reads as "").
  JValue(const char* text);
  JValue(char* text) : JValue(static_cast<const char*>(text)) {}
  JValue(const std::string& text) : JValue(text.c_str()) {}
  // Other pointers (wide texts above all) would silently become booleans.
  template <typename T>
  JValue(T*) = delete;

  JValue(const JValue& other);
  JValue(JValue&& other) noexcept;
  JValue& operator=(const JValue& other);
  JValue& operator=(JValue&& other) noexcept;
  ~JValue() { Clear(); }

  // Releases any content; the value becomes null.
  void Clear() noexcept;

  Type Kind() const { return type_; }

  // Conversions; see the table in json.cpp. They never change the value.
  int32_t ToInt() const;
  int64_t ToInt64() const;
  double ToDouble() const;
  bool ToBool() const;
  // The stored text of a string value; "" for every other kind. Valid while
  // this value lives and is not changed.
  const char* ToText() const;

  // Elements of an array or members of an object; 0 for everything else.
  int Size() const;

  // Makes this an array if it is not one (clearing it), grows it with nulls to
  // index + 1 elements and returns the element. A negative index means 0.
  JValue& Item(int index);
  // Makes this an object if it is not one (clearing it) and returns the member,
  // inserting a null member when it is missing. The name ends at its first NUL.
  JValue& Member(const char* name);
  JValue& Member(const std::string& name) { return Member(name.c_str()); }

  // The member, or the shared null when this is not an object or has no such member.
  const JValue& Get(const char* name) const;
  const JValue& Get(const std::string& name) const { return Get(name.c_str()); }
  // The element, or the shared null when this is not an array or index is outside it.
  const JValue& Get(int index) const;
  bool HasMember(const char* name) const;
  bool HasMember(const std::string& name) const { return HasMember(name.c_str()); }
  // Appends the member names in key order. False (nothing appended) when this
  // is not an object or its map was never created.
  bool MemberNames(std::vector<std::string>& list) const;

  // Read-only views of the containers; null when absent or of another kind.
  const Array* AsArray() const { return type_ == kArray ? array_ : nullptr; }
  const Object* AsObject() const { return type_ == kObject ? object_ : nullptr; }

  // The one shared null value, never modified; safe from any thread.
  static const JValue& Null();

  // A value of the given kind with no content ("[]", "{}", "" and zeros).
  static JValue OfType(Type type);

 private:
  // Deep-copies other's content into this value, which holds none.
  void CopyFrom(const JValue& other);

  Type type_;
  union {
    int64_t integer_;  // also a boolean's 0 or 1
    double real_;
    Array* array_;    // owned; may be null (reads as empty)
    Object* object_;  // owned; may be null (reads as empty)
    char* text_;      // owned, NUL-terminated; may be null (reads as "")
  };
};

namespace gc {

// Why a parse stopped: the reader's message and the byte offset from the start
// of the text where it was raised.
struct JsonError {
  std::string message;
  size_t position = 0;
};

// Deeper nesting of arrays and objects fails cleanly instead of exhausting the stack.
constexpr int kMaxJsonDepth = 1000;

}  // namespace gc

// Reads one JSON value from the NUL-terminated text into value. Text after the
// first value is not examined. False on any error; value then holds what was
// read before the error. A null text returns false and leaves value untouched.
bool ParseJson(const char* text, JValue& value);
// As above; on failure also fills *error (when not null).
bool ParseJson(const char* text, JValue& value, gc::JsonError* error);

// The compact text of the value followed by one line feed; no blanks anywhere.
std::string WriteJson(const JValue& value);
// Clears out, writes the compact text into it and returns out.c_str().
const char* WriteJson(const JValue& value, std::string& out);
// The tab-indented text of the value followed by one line feed.
std::string WriteStyledJson(const JValue& value);
