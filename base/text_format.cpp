#include "base/text_format.h"

#include <charconv>

namespace {

// Formats value with two decimals like "%.2f", but always with a "." point.
std::string FixedTwo(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::wstring FormatSize(int64_t bytes) {
  const double value = static_cast<double>(bytes);
  std::string text;
  if (value / 1073741824.0 > 1) {
    text = FixedTwo(value / 1073741824.0) + " GB";
  } else if (value / 1048576.0 > 1) {
    text = FixedTwo(value / 1048576.0) + " MB";
  } else if (value / 1024.0 > 1) {
    text = FixedTwo(value / 1024.0) + " KB";
  } else {
    text = std::to_string(static_cast<long long>(bytes)) + " B";
  }
  return std::wstring(text.begin(), text.end());  // ASCII only
}

void SplitText(const std::string& text, const std::string& separator,
               std::vector<std::string>& list) {
  if (separator.empty()) {
    if (!text.empty()) list.push_back(text);
    return;
  }
  size_t start = 0;
  for (size_t found; (found = text.find(separator, start)) != std::string::npos;
       start = found + separator.size()) {
    list.push_back(text.substr(start, found - start));
  }
  if (start < text.size()) list.push_back(text.substr(start));
}
