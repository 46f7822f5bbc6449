#include "base/access_rights_rules.h"

namespace gc {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t Fold(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

size_t TrimmedLength(const std::wstring& text) {
  size_t n = text.size();
  while (n > 0 && IsSeparator(text[n - 1])) --n;
  return n;
}

}  // namespace

bool IsSameOrInside(const std::wstring& path, const std::wstring& root) {
  const size_t root_length = TrimmedLength(root);
  const size_t path_length = TrimmedLength(path);
  if (root_length == 0 || path_length < root_length) return false;
  for (size_t i = 0; i < root_length; ++i) {
    const wchar_t a = path[i], b = root[i];
    if (IsSeparator(a) && IsSeparator(b)) continue;
    if (Fold(a) != Fold(b)) return false;
  }
  return path_length == root_length || IsSeparator(path[root_length]);
}

}  // namespace gc
