/*
 * Feeds small texts to gc::ParseResData and compares the whole returned map, so a missing, extra
 * or altered entry fails under its case name.
 */
#include "launcher/gamecenter/common/res_data.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Entries = std::map<std::string, std::string>;

struct Case {
  const char* name;
  // A std::string can hold a nul byte: the last case passes length 6, where a plain literal would
  // end after "k=a".
  std::string text;
  Entries expected;
};

TEST(ResDataTest, ParsesEntries) {
  const Case cases[] = {
      {"empty", "", {}},
      {"lf and crlf lines", "a=1\nb=2\r\nc=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"bom and comments", "\xEF\xBB\xBF# note\n a = x y \n#b=2\n", {{"a", "x y"}}},
      // Only the first '=' splits: values may contain '='.
      {"value with equals", "url=a=b\n", {{"url", "a=b"}}},
      {"lines without name or separator are skipped", "=v\njunk\nk=\n", {{"k", ""}}},
      {"later entry wins", "k=1\nk=2\n", {{"k", "2"}}},
      {"utf-8 kept as bytes", "t=\xE7\x83\xAD\xE9\x97\xA8\n", {{"t", "\xE7\x83\xAD\xE9\x97\xA8"}}},
      {"nul byte inside a value", std::string("k=a\0b\n", 6), {{"k", std::string("a\0b", 3)}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gc::ParseResData(c.text), c.expected) << c.name;
  }
}

}  // namespace
