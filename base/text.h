// Text buffers owned by a pool, and conversions between code pages and wide text.
// This header has no <windows.h>: byte-level code (Base64) allocates from TextPool too.
#pragma once

#include <cstddef>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

// Owns every buffer handed out by the conversions that take it. Buffers live until
// Release() or destruction, never shorter; the static empty texts are not owned.
// One thread at a time.
class TextPool {
 public:
  TextPool() = default;
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;

  // A zero-filled buffer of `count` bytes (count 0 still gives one byte).
  char* NewBytes(size_t count) {
    bytes_.emplace_back(new char[count ? count : 1]());
    return bytes_.back().get();
  }
  // A zero-filled buffer of `count` wide characters (count 0 still gives one).
  wchar_t* NewWide(size_t count) {
    wides_.emplace_back(new wchar_t[count ? count : 1]());
    return wides_.back().get();
  }
  // A NUL-terminated copy of `length` bytes.
  char* CopyBytes(const char* data, size_t length) {
    char* p = NewBytes(length + 1);
    if (length) std::memcpy(p, data, length);
    return p;
  }

  // Frees every buffer of both lists at once.
  void Release() {
    bytes_.clear();
    wides_.clear();
  }

  // True when `p` is the start of a buffer this pool owns.
  bool Owns(const void* p) const {
    for (const auto& b : bytes_)
      if (b.get() == p) return true;
    for (const auto& w : wides_)
      if (w.get() == p) return true;
    return false;
  }
  size_t byte_buffer_count() const { return bytes_.size(); }
  size_t wide_buffer_count() const { return wides_.size(); }

 private:
  std::vector<std::unique_ptr<char[]>> bytes_;
  std::vector<std::unique_ptr<wchar_t[]>> wides_;
};

// Code pages the program converts with (same values as CP_UTF8 and CP_ACP).
constexpr unsigned int kCodePageUtf8 = 65001;
constexpr unsigned int kCodePageAnsi = 0;

// NUL-terminated wide text in a new pool buffer; the static empty wide text (not
// pool-owned) when `text` is null or the conversion yields nothing. Windows only.
const wchar_t* ToWide(const char* text, TextPool& pool, unsigned int codePage = kCodePageUtf8);

// NUL-terminated byte text in a new pool buffer; the static empty text (not pool-owned)
// when `wideText` is null or the conversion yields nothing. Windows only.
const char* ToNarrow(const wchar_t* wideText, TextPool& pool, unsigned int codePage = kCodePageUtf8);

namespace gc {

// `path` with every "/" turned into "\", the form Windows calls and lookups expect.
inline std::wstring WithBackslashes(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// `text` without its leading and trailing white space.
inline std::wstring TrimWhiteSpace(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(static_cast<wint_t>(text[begin]))) ++begin;
  while (end > begin && std::iswspace(static_cast<wint_t>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace gc
