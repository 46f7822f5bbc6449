#include "base/text_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(FormatSize, PicksTheUnitStrictlyAboveEachPower) {
  struct Case {
    int64_t bytes;
    const wchar_t* expected;
  } cases[] = {
      {0, L"0 B"},
      {1, L"1 B"},
      {1024, L"1024 B"},
      {1025, L"1.00 KB"},
      {1536, L"1.50 KB"},
      {1048575, L"1024.00 KB"},  // rounds up but stays in KB
      {1048576, L"1024.00 KB"},
      {1048577, L"1.00 MB"},
      {1073741824, L"1024.00 MB"},
      {5000000000, L"4.66 GB"},
      {-5, L"-5 B"},
      {std::numeric_limits<int64_t>::max(), L"8589934592.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.expected) << c.bytes;
}

TEST(SplitText, Pieces) {
  struct Case {
    const char* name;
    const char* text;
    const char* separator;
    std::vector<std::string> expected;
  } cases[] = {
      {"simple", "a,b,c", ",", {"a", "b", "c"}},
      {"adjacent separators give an empty piece", "a,,b", ",", {"a", "", "b"}},
      {"leading separator", ",a", ",", {"", "a"}},
      {"trailing separator adds nothing", "a,b,", ",", {"a", "b"}},
      {"only a separator", ",", ",", {""}},
      {"no separator", "abc", ",", {"abc"}},
      {"empty text", "", ",", {}},
      {"long separator", "a::b:c::", "::", {"a", "b:c"}},
      {"overlapping candidates", "aaa", "aa", {"", "a"}},
      {"empty separator", "abc", "", {"abc"}},
      {"empty separator and text", "", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list;
    SplitText(c.text, c.separator, list);
    EXPECT_EQ(list, c.expected) << c.name;
  }
}

TEST(SplitText, AppendsWithoutClearing) {
  std::vector<std::string> list = {"x"};
  SplitText("1|2", "|", list);
  EXPECT_EQ(list, (std::vector<std::string>{"x", "1", "2"}));
}

}  // namespace
