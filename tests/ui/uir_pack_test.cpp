#include "ui/uir_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string Record(uint32_t id, const std::string& payload) {
  return U32(id) + U32(static_cast<uint32_t>(payload.size())) + payload;
}

TEST(UirContainerTest, ReadsJsonBeforeFirstNulAndAllRecords) {
  std::string json = std::string("{\"a\":1}\n") + '\0' + "junk";
  std::string pack = ".uir" + U32(json.size()) + json + U32(3) + Record(7, "seven") +
                     Record(0xFFFFFFFE, "minus two") + Record(7, "again");
  gc::UirContainer c;
  ASSERT_EQ(gc::ParseUirContainer(pack.data(), pack.size(), &c), gc::UirParseStatus::kOk);
  EXPECT_EQ(c.json, "{\"a\":1}\n");
  EXPECT_EQ(c.declared_count, 3u);
  ASSERT_EQ(c.records.size(), 2u);
  EXPECT_EQ(c.records[7], "again");  // later record replaces the earlier one
  EXPECT_EQ(c.records[-2], "minus two");  // ids compare as signed
}

TEST(UirContainerTest, WriterRoundTrips) {
  std::map<int32_t, std::string> recs = {{1, "x"}, {200, std::string("\0\1\2", 3)}, {-5, ""}};
  std::string pack = gc::WriteUirContainer("{}", recs);
  gc::UirContainer c;
  ASSERT_EQ(gc::ParseUirContainer(pack.data(), pack.size(), &c), gc::UirParseStatus::kOk);
  EXPECT_EQ(c.json, "{}");
  EXPECT_EQ(c.records, recs);
}

// Every prefix of a valid pack must parse without reading past its end
// (the sanitizer build catches an over-read) and keep only whole records.
TEST(UirContainerTest, EveryTruncationIsSafeAndKeepsWholeRecords) {
  std::string json = "{\"res\":{}}";
  std::string pack = ".uir" + U32(json.size()) + json + U32(2) + Record(1, "abcdef") +
                     Record(2, "ghij");
  const size_t json_end = 8 + json.size();
  const size_t rec1_end = json_end + 4 + 8 + 6;
  for (size_t n = 0; n < pack.size(); ++n) {
    // A heap copy of exactly n bytes, so ASan sees any read past the end.
    std::unique_ptr<char[]> buf(new char[n ? n : 1]);
    std::memcpy(buf.get(), pack.data(), n);
    gc::UirContainer c;
    gc::UirParseStatus st = gc::ParseUirContainer(buf.get(), n, &c);
    SCOPED_TRACE(n);
    if (n < 4) {
      EXPECT_EQ(st, gc::UirParseStatus::kBadMagic);
    } else if (n < json_end) {
      EXPECT_EQ(st, gc::UirParseStatus::kJsonTruncated);
      EXPECT_TRUE(c.json.empty());
    } else {
      EXPECT_EQ(st, gc::UirParseStatus::kRecordsTruncated);
      EXPECT_EQ(c.json, json);
      EXPECT_EQ(c.records.size(), n >= rec1_end ? 1u : 0u);
      if (n >= rec1_end) {
        EXPECT_EQ(c.records[1], "abcdef");
      }
    }
  }
}

TEST(UirContainerTest, RejectsOrStopsOnInconsistentSizes) {
  struct Case {
    const char* name;
    std::string pack;
    gc::UirParseStatus status;
    size_t records;
  };
  const Case cases[] = {
      {"wrong magic", "UIR." + U32(2) + "{}" + U32(0), gc::UirParseStatus::kBadMagic, 0},
      {"json_len past end", ".uir" + U32(0xFFFFFFFF) + "{}", gc::UirParseStatus::kJsonTruncated, 0},
      // A size that would wrap a 32-bit position must not look like it fits.
      {"record size near 4G", ".uir" + U32(2) + "{}" + U32(2) + Record(1, "ok") + U32(2) +
                                  U32(0xFFFFFFF8) + "xx",
       gc::UirParseStatus::kRecordsTruncated, 1},
      {"count larger than records", ".uir" + U32(2) + "{}" + U32(1000000) + Record(9, "z"),
       gc::UirParseStatus::kRecordsTruncated, 1},
      {"no count at all", ".uir" + U32(2) + "{}", gc::UirParseStatus::kRecordsTruncated, 0},
      {"empty json, zero records", ".uir" + U32(0) + U32(0), gc::UirParseStatus::kOk, 0},
  };
  for (const Case& k : cases) {
    gc::UirContainer c;
    EXPECT_EQ(gc::ParseUirContainer(k.pack.data(), k.pack.size(), &c), k.status) << k.name;
    EXPECT_EQ(c.records.size(), k.records) << k.name;
  }
  gc::UirContainer c;
  EXPECT_EQ(gc::ParseUirContainer(nullptr, 0, &c), gc::UirParseStatus::kBadMagic);
}

}  // namespace
