#include "base/text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>

namespace {

TEST(TextConversion, RoundTripsThroughCodePages) {
  struct Case {
    const char* name;
    const char* bytes;
    const wchar_t* wide;
    unsigned int code_page;
  };
  const Case cases[] = {
      {"ascii", "C:\\Games\\zembraGC", L"C:\\Games\\zembraGC", kCodePageUtf8},
      {"chinese utf8", "\xE7\xAB\x8B\xE5\x8D\xB3\xE5\xAE\x89\xE8\xA3\x85", L"\u7ACB\u5373\u5B89\u88C5", kCodePageUtf8},
      {"supplementary utf8", "\xF0\x9F\x8E\xAE", L"\U0001F3AE", kCodePageUtf8},
      {"latin1 ansi", "caf\xE9", L"caf\u00E9", 1252},
      {"gbk", "\xC1\xA2\xBC\xB4", L"\u7ACB\u5373", 936},
  };
  TextPool pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wchar_t* wide = ToWide(c.bytes, pool, c.code_page);
    EXPECT_STREQ(wide, c.wide);
    EXPECT_TRUE(pool.Owns(wide));
    const char* back = ToNarrow(c.wide, pool, c.code_page);
    EXPECT_STREQ(back, c.bytes);
    EXPECT_TRUE(pool.Owns(back));
  }
  EXPECT_EQ(pool.wide_buffer_count(), std::size(cases));
  EXPECT_EQ(pool.byte_buffer_count(), std::size(cases));
}

TEST(TextConversion, NullAndEmptyGiveStaticEmptyText) {
  TextPool pool;
  const wchar_t* from_null = ToWide(nullptr, pool);
  const wchar_t* from_empty = ToWide("", pool);
  const char* narrow_null = ToNarrow(nullptr, pool);
  const char* narrow_empty = ToNarrow(L"", pool);
  for (const void* p : {static_cast<const void*>(from_null), static_cast<const void*>(from_empty),
                        static_cast<const void*>(narrow_null), static_cast<const void*>(narrow_empty)}) {
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(pool.Owns(p));
  }
  EXPECT_EQ(from_null[0], L'\0');
  EXPECT_EQ(narrow_empty[0], '\0');
  EXPECT_EQ(pool.byte_buffer_count() + pool.wide_buffer_count(), 0u);
}

TEST(TextPool, BuffersLiveUntilReleaseThenAllGo) {
  TextPool pool;
  const wchar_t* first = ToWide("first", pool);
  // Many later buffers must not move or free the earlier ones.
  for (int i = 0; i < 1000; ++i) ToNarrow(L"filler text", pool);
  char* copy = pool.CopyBytes("ab\0cd", 5);
  EXPECT_STREQ(first, L"first");
  EXPECT_EQ(std::memcmp(copy, "ab\0cd\0", 6), 0);
  char* zeroed = pool.NewBytes(0);
  EXPECT_EQ(zeroed[0], '\0');
  EXPECT_EQ(pool.byte_buffer_count(), 1002u);
  pool.Release();
  EXPECT_EQ(pool.byte_buffer_count() + pool.wide_buffer_count(), 0u);
  EXPECT_FALSE(pool.Owns(first));
}

}  // namespace
