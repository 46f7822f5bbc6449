/*
 * Checks the decisions behind a ranged download with fixed tables, using neither a server nor a
 * file. A file size is cut into units, units are merged into one, and a server's answer to a
 * unit's request is parsed and judged before its bytes may be written. The last tests cover the
 * referrer rule and the text of the saved state. Unit ends are exclusive while Content-Range ends
 * are inclusive, so the unit 262144 to 393216 is answered by "bytes 262144-393215".
 */
#include "net/download_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gc::UnitRange;

constexpr int64_t kG = 65536;

// Leaves the cursor out so that the tables can list plain begin and end pairs; the test checks the
// cursor separately.
std::vector<std::pair<int64_t, int64_t>> Bounds(const std::vector<UnitRange>& units) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const UnitRange& u : units) out.push_back({u.begin, u.end});
  return out;
}

// Each unit gets an equal number of whole granularities and the last one takes what is left.
// 1,000,000 bytes hold 15 of them, so the units are 3 * 65536 = 196608 bytes long and the last has
// 213568. With fewer than five whole granularities the file stays one unit.
TEST(CutFile, UnitBoundaries) {
  struct Case {
    const char* name;
    int64_t size;
    std::vector<std::pair<int64_t, int64_t>> expected;
  } cases[] = {
      {"one byte", 1, {{0, 1}}},
      {"below five granularities", 5 * kG - 1, {{0, 5 * kG - 1}}},
      {"exactly five granularities", 5 * kG,
       {{0, kG}, {kG, 2 * kG}, {2 * kG, 3 * kG}, {3 * kG, 4 * kG}, {4 * kG, 5 * kG}}},
      {"five granularities and a byte", 5 * kG + 1,
       {{0, kG}, {kG, 2 * kG}, {2 * kG, 3 * kG}, {3 * kG, 4 * kG}, {4 * kG, 5 * kG + 1}}},
      {"1,000,000 bytes", 1000000,
       {{0, 196608}, {196608, 393216}, {393216, 589824}, {589824, 786432}, {786432, 1000000}}},
      // spare whole granularities (13 = 5*2 + 3) go to the last unit
      {"spare granularities", 13 * kG + 7,
       {{0, 2 * kG}, {2 * kG, 4 * kG}, {4 * kG, 6 * kG}, {6 * kG, 8 * kG}, {8 * kG, 13 * kG + 7}}},
      {"empty file", 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<UnitRange> units = gc::CutFile(c.size, kG, gc::kDownloadUnitCount);
    EXPECT_EQ(Bounds(units), c.expected) << c.name;
    for (const UnitRange& u : units) {
      // Every unit starts on a multiple of the granularity; the last end is the file size and need
      // not be one.
      EXPECT_EQ(u.begin % kG, 0) << c.name;
      EXPECT_EQ(u.cursor, 0) << c.name;
    }
  }
}

TEST(CutFile, LargeFileAboveFourGigabytes) {
  // The cast comes before the shift because 5 << 30 does not fit in an int. The size holds 81920
  // granularities, 16384 per unit, which puts the second unit at exactly 1 << 30; the 12345 spare
  // bytes go to the last.
  const int64_t size = (int64_t(5) << 30) + 12345;
  std::vector<UnitRange> units = gc::CutFile(size, kG, 5);
  ASSERT_EQ(units.size(), 5u);
  EXPECT_EQ(units[1].begin, int64_t(1) << 30);
  EXPECT_EQ(units.back().end, size);
}

TEST(MergeToSingleUnit, KeepsOnlyTheGapFreePrefix) {
  struct Case {
    const char* name;
    std::vector<UnitRange> units;
    // In the third case the first unit is full (10) and the second holds 3, so the merged cursor
    // is 13. The third unit's bytes lie behind the gap and are given up.
    int64_t cursor;
  } cases[] = {
      {"nothing written", {{0, 10, 0}, {10, 20, 0}}, 0},
      {"first unit partly written", {{0, 10, 4}, {10, 20, 7}}, 4},
      {"first done, second partly", {{0, 10, 10}, {10, 20, 3}, {20, 30, 10}}, 13},
      {"all done", {{0, 10, 10}, {10, 20, 10}}, 20},
      // bytes after a gap cannot be kept: the merged unit has one cursor
      {"gap at the start", {{0, 10, 0}, {10, 20, 10}}, 0},
  };
  for (const Case& c : cases) {
    // The merged end comes from this argument, not from the last unit: the third case has units up
    // to 30 and still expects 20.
    UnitRange merged = gc::MergeToSingleUnit(c.units, 20);
    EXPECT_EQ(merged.begin, 0) << c.name;
    EXPECT_EQ(merged.end, 20) << c.name;
    EXPECT_EQ(merged.cursor, c.cursor) << c.name;
  }
}

TEST(ParseContentRange, AcceptsOnlyWellFormedByteRanges) {
  struct Case {
    const char* text;
    bool ok;
    // Both `first` and `last` are inclusive, so a last byte equal to the total is refused. A total
    // of "*" is reported as -1.
    int64_t first, last, total;
  } cases[] = {
      {"bytes 262144-393215/1000000", true, 262144, 393215, 1000000},
      {"BYTES 0-0/*", true, 0, 0, -1},
      {"bytes 5-4/10", false, 0, 0, 0},
      {"bytes 0-10/10", false, 0, 0, 0},
      {"bytes */10", false, 0, 0, 0},
      {"items 0-1/2", false, 0, 0, 0},
      {"bytes 0-1/2x", false, 0, 0, 0},
      {"bytes 0-99999999999999999999/1", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    gc::ContentRange r;
    EXPECT_EQ(gc::ParseContentRange(c.text, &r), c.ok) << c.text;
    // For refused texts just the return value is checked; the zeros in those rows are fillers.
    if (c.ok) {
      EXPECT_EQ(r.first, c.first) << c.text;
      EXPECT_EQ(r.last, c.last) << c.text;
      EXPECT_EQ(r.total, c.total) << c.text;
    }
  }
}

TEST(JudgeRangeAnswer, OnlyBytesAtTheirTrueOffsetAreWritten) {
  using A = gc::RangeAnswer;
  const int64_t size = 1000000;
  struct Case {
    const char* name;
    gc::RangeRequest request;
    gc::RangeReply reply;
    A answer;
    // The number of body bytes to drop before writing. A 200 body starts at byte 0, so a unit that
    // continues at 4096 has to discard the first 4096 bytes.
    int64_t skip;
  } cases[] = {
      {"206 exact", {262144, 393216, size, false}, {206, "bytes 262144-393215/1000000", 131072},
       A::kWrite, 0},
      {"206 unknown total", {0, 10, size, false}, {206, "bytes 0-9/*", 10}, A::kWrite, 0},
      {"206 other start", {262144, 393216, size, false}, {206, "bytes 0-131071/1000000", 131072},
       A::kRefuse, 0},
      {"206 shorter range", {0, 10, size, false}, {206, "bytes 0-4/1000000", 5}, A::kRefuse, 0},
      {"206 other file size", {0, 10, size, false}, {206, "bytes 0-9/999999", 10}, A::kRefuse, 0},
      {"206 without Content-Range", {0, 10, size, false}, {206, "", 10}, A::kRefuse, 0},
      {"206 length disagrees", {0, 10, size, false}, {206, "bytes 0-9/1000000", 11}, A::kRefuse, 0},
      {"206 chunked", {0, 10, size, false}, {206, "bytes 0-9/1000000", -1, true}, A::kRefuse, 0},
      {"200 for the first unit", {0, 196608, size, false}, {200, "", size}, A::kWrite, 0},
      // the trap: the body starts at byte 0, not at the unit's offset
      {"200 for a later unit", {196608, 393216, size, false}, {200, "", size}, A::kIgnoresRanges, 0},
      {"200 resuming one unit", {4096, size, size, true}, {200, "", size}, A::kSkipThenWrite, 4096},
      {"200 of another size", {0, size, size, true}, {200, "", size - 1}, A::kRefuse, 0},
      {"200 without length", {0, size, size, true}, {200, "", -1}, A::kRefuse, 0},
      {"200 chunked", {0, size, size, true}, {200, "", -1, true}, A::kRefuse, 0},
      {"416", {0, 10, size, false}, {416, "bytes */1000000", -1}, A::kRefuse, 0},
      {"500", {0, 10, size, false}, {500, "", 0}, A::kRefuse, 0},
      {"unit past the file", {size - 5, size + 5, size, false}, {206, "bytes 999995-1000004/*", 10},
       A::kRefuse, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that no row expects, so the test also proves that `skip` is set to 0 when
    // an answer is refused.
    int64_t skip = -1;
    EXPECT_EQ(gc::JudgeRangeAnswer(c.request, c.reply, &skip), c.answer) << c.name;
    EXPECT_EQ(skip, c.skip) << c.name;
  }
}

// The suffix is matched without regard to case, and against the host: the first exempt address has
// a path after it.
TEST(SendsReferrer, ExemptSuffixAndEmptyReferrerSendNothing) {
  const std::string suffix = ".pintoragame.com";
  struct Case {
    const wchar_t* referrer;
    bool sent;
  } cases[] = {
      {L"", false},
      {L"http://www.pintoragame.com/offer", false},
      {L"http://WWW.PINTORAGAME.COM/", false},
      {L"http://pintoragame.com/", true},  // the suffix starts with a dot
      {L"http://127.0.0.1:8080/start", true},
  };
  for (const Case& c : cases) EXPECT_EQ(gc::SendsReferrer(c.referrer, suffix), c.sent);
}

TEST(BuildStateText, MembersInKeyOrderWithFinalLineFeed) {
  gc::DownloadStateFields f;
  f.accept_ranges = true;
  // Listed in reverse so that the expected text shows the headers coming out sorted by name.
  f.extra_headers = {{"X-B", "2"}, {"X-A", "1"}};
  f.file_size = 1000000;
  f.last_modified = "Tue, 01 Jan 2030 00:00:00 GMT";
  f.real_referrer_url = "http://a/";
  f.real_url = "http://b/f\xe4\xb8\xad.bin";
  f.referrer_url = "";
  // The initialiser order is begin, end, cursor, while the text lists begin, cursor, end.
  f.units = {{0, 196608, 5}, {196608, 1000000, 0}};
  f.url = "http://a/f";
  EXPECT_EQ(gc::BuildStateText(f),
            "{\"accept-ranges\":1,\"extra-headers\":{\"X-A\":\"1\",\"X-B\":\"2\"},"
            "\"filesize\":1000000,\"last-modified\":\"Tue, 01 Jan 2030 00:00:00 GMT\","
            "\"real-refurl\":\"http://a/\",\"real-url\":\"http://b/f\xe4\xb8\xad.bin\","
            "\"refurl\":\"\",\"unit\":[{\"begin\":0,\"cursor\":5,\"end\":196608},"
            "{\"begin\":196608,\"cursor\":0,\"end\":1000000}],\"url\":\"http://a/f\"}\n");

  gc::DownloadStateFields bare;  // no headers and no units: both members absent
  EXPECT_EQ(gc::BuildStateText(bare),
            "{\"accept-ranges\":0,\"filesize\":0,\"last-modified\":\"\",\"real-refurl\":\"\","
            "\"real-url\":\"\",\"refurl\":\"\",\"url\":\"\"}\n");
}

}  // namespace
