// Replays the saved corpora of the planted-input fuzzers as an ordinary test.
#include "tests/common/fuzz_replay.h"
#include "tests/setup/fuzz/fuzz_targets.h"

namespace {

int Replay(const char* corpus, std::string (*check)(const uint8_t*, size_t)) {
  return gc::test::ReplayCorpus(std::string("tests/setup/fuzz/corpus/") + corpus, check);
}

TEST(PlantedInputFuzzCorpus, PackageBlock) { EXPECT_GE(Replay("package", gc::CheckPackageBlockInput), 7); }
TEST(PlantedInputFuzzCorpus, UninstallerRecord) { EXPECT_GE(Replay("record", gc::CheckUninstallerRecordInput), 6); }
TEST(PlantedInputFuzzCorpus, SkinPack) { EXPECT_GE(Replay("skin", gc::CheckSkinPackInput), 6); }
TEST(PlantedInputFuzzCorpus, SkinImage) { EXPECT_GE(Replay("png", gc::CheckSkinImageInput), 6); }
TEST(PlantedInputFuzzCorpus, ZipHeaders) { EXPECT_GE(Replay("zip", gc::CheckZipHeadersInput), 5); }
TEST(PlantedInputFuzzCorpus, Smbios) { EXPECT_GE(Replay("smbios", gc::CheckSmbiosInput), 5); }

}  // namespace
