// Replays the network fuzzers' saved corpora as an ordinary test.
#include "tests/common/fuzz_replay.h"
#include "tests/net/fuzz/fuzz_targets.h"

namespace {

// Passes on ReplayCorpus's number, and the tests below hold it to a minimum. A corpus directory
// that yields too few inputs therefore fails its test instead of passing with little or nothing
// checked, while a larger number still passes.
int Replay(const char* corpus, std::string (*check)(const uint8_t*, size_t)) {
  return gc::test::ReplayCorpus(std::string("tests/net/fuzz/corpus/") + corpus, check);
}

// `corpus` names a directory, so it must match the folder whose inputs suit the check function
// beside it.
TEST(NetFuzzCorpus, HeaderBlock) { EXPECT_GE(Replay("header", gc::CheckHeaderBlockInput), 5); }
TEST(NetFuzzCorpus, Chunked) { EXPECT_GE(Replay("chunked", gc::CheckChunkedInput), 8); }
TEST(NetFuzzCorpus, Url) { EXPECT_GE(Replay("url", gc::CheckUrlInput), 10); }
TEST(NetFuzzCorpus, Unpack) { EXPECT_GE(Replay("unpack", gc::CheckUnpackInput), 7); }
TEST(NetFuzzCorpus, ContentRange) { EXPECT_GE(Replay("content_range", gc::CheckContentRangeInput), 5); }
TEST(NetFuzzCorpus, RangeAnswer) { EXPECT_GE(Replay("range_answer", gc::CheckRangeAnswerInput), 4); }
TEST(NetFuzzCorpus, Location) { EXPECT_GE(Replay("location", gc::CheckLocationInput), 6); }
TEST(NetFuzzCorpus, ProxyList) { EXPECT_GE(Replay("proxy", gc::CheckProxyListInput), 7); }

}  // namespace
