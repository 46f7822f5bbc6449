// Replays the fuzzers' saved corpora as an ordinary test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/base/fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

template <typename Check>
int Replay(const char* corpus, Check check) {
  const char* root = std::getenv("GC_SOURCE_DIR");
  fs::path dir = fs::path(root ? root : ".") / "tests/base/fuzz/corpus" / corpus;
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

TEST(FuzzCorpus, Json) { EXPECT_GT(Replay("json", gc::CheckJsonInput), 10); }

TEST(FuzzCorpus, Base64) { EXPECT_GT(Replay("base64", gc::CheckBase64Input), 5); }

}  // namespace
