/*
 * Compares Md5Hex and Md5Digest with known digests, covering ordinary texts, the lengths where
 * padding changes the block count, and empty input, on which the two functions differ. Md5Hex
 * returns a pointer into one reused buffer, so a result must be compared or copied before the next
 * call.
 */
#include "base/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returning a std::string copies the digits out of the reused buffer.
std::string Hex(const std::string& bytes) { return Md5Hex(bytes.data(), bytes.size()); }

TEST(Md5, Rfc1321Vectors) {
  struct Case {
    const char* input;
    const char* digest;
  } cases[] = {
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Md5Hex(c.input, std::strlen(c.input)), c.digest) << c.input;
}

// Lengths around the padding boundaries (55/56 bytes fit one final block or need two).
TEST(Md5, BlockBoundaries) {
  struct Case {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "52C0E574E1198DE5FE3F8F11440DCB1B"},   {56, "46C9907FC908EE68B1E7B8E71286A518"},
      {63, "A62F6D59E837867693F042F5B8F5A236"},   {64, "7160B8FB5E9E4023D549C3971FBAEEAD"},
      {65, "70BD662E7AEFBDA85A0F7244167B7897"},   {127, "ACCE2474D6CC8302120D09C818D17EF7"},
      {128, "10B2DA1A82F16D99A81A7203FE9F02CB"},  {1000000, "4E8560DBECC9D8178FCCD03632C646CB"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats: 3, 10, 17
    // and so on.
    for (size_t i = 0; i < c.length; ++i) bytes += static_cast<char>((i * 7 + 3) % 256);
    EXPECT_EQ(Hex(bytes), c.digest) << c.length;
  }
}

TEST(Md5, EmptyInputGivesZerosNotTheEmptyDigest) {
  const std::string zeros(32, '0');
  EXPECT_EQ(Md5Hex(nullptr, 0), zeros);
  // A null pointer counts as empty even with a non-zero size.
  EXPECT_EQ(Md5Hex(nullptr, 16), zeros);
  EXPECT_EQ(Md5Hex("abc", 0), zeros);

  uint8_t digest[gc::kMd5DigestSize];
  gc::Md5Digest(nullptr, 0, digest);
  const uint8_t kEmpty[] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                            0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
  EXPECT_EQ(std::memcmp(digest, kEmpty, sizeof kEmpty), 0);
}

TEST(Md5, ResultBufferIsReusedAndEmbeddedNulsCount) {
  const char* first = Md5Hex("a", 1);
  std::string kept = first;
  const char* second = Md5Hex("a\0b", 3);
  // Compares the two pointers, not the text.
  EXPECT_EQ(first, second);  // one buffer, overwritten by the next call
  // Hashing only up to the NUL would give the digest of "a" again, equal to the saved copy.
  EXPECT_NE(kept, second);
  EXPECT_EQ(std::strlen(second), 32u);
}

}  // namespace
