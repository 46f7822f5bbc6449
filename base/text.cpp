#include "base/text.h"

#include <windows.h>

namespace {
const wchar_t kEmptyWide[] = L"";
const char kEmptyText[] = "";
}  // namespace

const wchar_t* ToWide(const char* text, TextPool& pool, unsigned int codePage) {
  if (!text || !*text) return kEmptyWide;
  // -1: the count includes the terminating NUL.
  int n = ::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (n <= 1) return kEmptyWide;
  wchar_t* out = pool.NewWide(static_cast<size_t>(n));
  if (::MultiByteToWideChar(codePage, 0, text, -1, out, n) <= 1) return kEmptyWide;
  return out;
}

const char* ToNarrow(const wchar_t* wideText, TextPool& pool, unsigned int codePage) {
  if (!wideText || !*wideText) return kEmptyText;
  int n = ::WideCharToMultiByte(codePage, 0, wideText, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return kEmptyText;
  char* out = pool.NewBytes(static_cast<size_t>(n));
  if (::WideCharToMultiByte(codePage, 0, wideText, -1, out, n, nullptr, nullptr) <= 1) return kEmptyText;
  return out;
}
