// Replays a fuzz target's saved corpus as an ordinary test: every file in
// <source tree>/<folder> goes through `check`, which returns "" when the input is handled.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace gc::test {

// Returns the number of inputs replayed.
template <typename Check>
int ReplayCorpus(const std::string& folder, Check check) {
  namespace fs = std::filesystem;
  const char* root = std::getenv("GC_SOURCE_DIR");
  fs::path dir = fs::path(root ? root : ".") / folder;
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

}  // namespace gc::test
