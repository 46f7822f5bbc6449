// Replays the network fuzzers' saved corpora as an ordinary test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/net/fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

template <typename Check>
int Replay(const char* corpus, Check check) {
  const char* root = std::getenv("GC_SOURCE_DIR");
  fs::path dir = fs::path(root ? root : ".") / "tests/net/fuzz/corpus" / corpus;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << entry.path().filename().string();
    ++count;
  }
  return count;
}

TEST(NetFuzzCorpus, HeaderBlock) { EXPECT_GE(Replay("header", gc::CheckHeaderBlockInput), 5); }
TEST(NetFuzzCorpus, Chunked) { EXPECT_GE(Replay("chunked", gc::CheckChunkedInput), 8); }
TEST(NetFuzzCorpus, Url) { EXPECT_GE(Replay("url", gc::CheckUrlInput), 10); }
TEST(NetFuzzCorpus, Unpack) { EXPECT_GE(Replay("unpack", gc::CheckUnpackInput), 7); }
TEST(NetFuzzCorpus, ProxyList) { EXPECT_GE(Replay("proxy", gc::CheckProxyListInput), 7); }

}  // namespace
