// Replays the fuzzers' saved corpora as an ordinary test.
#include "tests/common/fuzz_replay.h"
#include "tests/base/fuzz/fuzz_targets.h"

namespace {

int Replay(const char* corpus, std::string (*check)(const uint8_t*, size_t)) {
  return gc::test::ReplayCorpus(std::string("tests/base/fuzz/corpus/") + corpus, check);
}

TEST(FuzzCorpus, Json) { EXPECT_GT(Replay("json", gc::CheckJsonInput), 10); }

TEST(FuzzCorpus, Base64) { EXPECT_GT(Replay("base64", gc::CheckBase64Input), 5); }

}  // namespace
