#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// RFC 4648 test vectors.
TEST(Base64, EncodesAndDecodesStandardVectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"?>?", "Pz4/"},
      {"\xFB\xFF", "+/8="},
  };
  TextPool pool;
  for (const Case& c : cases) {
    EXPECT_STREQ(Base64Encode(pool, c.plain), c.encoded) << c.plain;
    EXPECT_STREQ(Base64Decode(c.encoded, pool), c.plain) << c.encoded;
  }
}

TEST(Base64, AllByteValuesRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{256}}) {
    std::string part = bytes.substr(256 - length);
    std::string encoded = gc::Base64EncodeBytes(part.data(), part.size());
    EXPECT_EQ(encoded.size(), (length + 2) / 3 * 4);
    EXPECT_EQ(gc::Base64DecodeBytes(encoded.c_str()), part) << length;
  }
}

// The decoder's rules for text that is not clean padded base64.
TEST(Base64, DecodesLenientlyWithoutOverreading) {
  struct Case {
    const char* name;
    const char* encoded;
    std::string expected;
  } cases[] = {
      {"line breaks and blanks skipped", "Zm9v\r\nYm Fy\t", "foobar"},
      {"missing padding, one byte", "Zg", "f"},
      {"missing padding, two bytes", "Zm8", "fo"},
      {"lone trailing character carries no byte", "Zm9vY", "foo"},
      {"single character", "Z", ""},
      {"first pad ends the data", "Zg==Zm8=", "f"},
      {"pad inside a group", "Zm=v", "f"},
      {"stray byte ends the data", "Zm9v*YmFy", "foo"},
      {"non-ASCII byte ends the data", "Zm9v\xC3\xA9YmFy", "foo"},
      {"only pads", "====", ""},
      {"embedded NUL bytes decode", "AEEA", std::string("\0A\0", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gc::Base64DecodeBytes(c.encoded), c.expected) << c.name;
  }
  EXPECT_EQ(gc::Base64DecodeBytes(nullptr), "");
}

TEST(Base64, PoolForms) {
  TextPool pool;
  const char* empty = Base64Encode(pool, "");
  EXPECT_STREQ(empty, "");
  EXPECT_FALSE(pool.Owns(empty));
  EXPECT_STREQ(Base64Encode(pool, nullptr), "");
  EXPECT_STREQ(Base64Decode(nullptr, pool), "");
  EXPECT_EQ(pool.byte_buffer_count(), 0u);

  // The input is a text: it ends at the first NUL.
  const char* encoded = Base64Encode(pool, "ab\0cd");
  EXPECT_STREQ(encoded, "YWI=");
  EXPECT_TRUE(pool.Owns(encoded));
  // The decoded bytes are a text too: a NUL inside ends it.
  const char* decoded = Base64Decode("QQBC", pool);
  EXPECT_STREQ(decoded, "A");
  EXPECT_TRUE(pool.Owns(decoded));
  EXPECT_EQ(pool.byte_buffer_count(), 2u);

  // The uninstaller record's form: a UTF-8 path survives the round trip.
  const char kPath[] = "C:\\Program Files\\ZBgame\\\xE6\xB8\xB8\xE6\x88\x8F";
  EXPECT_STREQ(Base64Decode(Base64Encode(pool, kPath), pool), kPath);
}

}  // namespace
