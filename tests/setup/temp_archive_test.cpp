// The temporary archive written while the package is read: an exact copy when the read
// gets through, and no file at all when it does not.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>

#include "base/file_util.h"
#include "setup/package_block.h"
#include "setup/temp_archive.h"
#include "tests/setup/setup_test_support.h"

namespace {

using setuptest::Exists;
using setuptest::ReadBytes;

constexpr uint32_t kBlockOffset = 3000;

std::string Le32(uint32_t v) {
  std::string out(4, '\0');
  gc::StoreLe32(&out[0], v);
  return out;
}

// Image, configuration length and text, archive length and bytes.
std::string Package(const std::string& archive) {
  return std::string(kBlockOffset, 'i') + Le32(7) + "{\"x\":1}" + Le32(static_cast<uint32_t>(archive.size())) + archive;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

class TempArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = GetTempFolder() + L"gc_temp_archive_test";
    DeleteFolderTree(scratch_);
    ASSERT_TRUE(CreateFolderTree(scratch_));
    temp_ = scratch_ + L"\\archive.zip";
  }
  void TearDown() override { DeleteFolderTree(scratch_); }

  std::wstring scratch_, temp_;
};

// Through the real read, with an archive of several write pieces and wake-ups.
TEST_F(TempArchiveTest, CopiesTheArchiveWhileThePackageIsRead) {
  for (size_t size : {size_t{0}, size_t{5000}, size_t{5u << 20} + 12345}) {
    SCOPED_TRACE(size);
    const std::string archive = RandomBytes(size, static_cast<unsigned>(size));
    const std::wstring package = scratch_ + L"\\package.exe";
    ASSERT_TRUE(WriteWholeFile(package, Package(archive)));
    std::string bytes;
    gc::TempArchiveWriter writer(temp_, kBlockOffset);
    ASSERT_TRUE(ReadWholeFile(package, bytes, &writer));
    size_t offset = 0, length = 0;
    ASSERT_EQ(gc::LocateInstallerArchive(bytes, kBlockOffset, &offset, &length), 0);
    EXPECT_TRUE(writer.Finish(offset, length));
    EXPECT_TRUE(ReadBytes(temp_) == archive);
  }
}

// Fed by hand: every way the copy can fall short leaves no file behind, so the caller's
// own write (or its error) is what remains.
TEST_F(TempArchiveTest, NoFileWhenTheCopyIsNotExact) {
  const std::string archive = RandomBytes(3u << 20, 5);
  const std::string package = Package(archive);
  const size_t offset = package.size() - archive.size();
  const struct Case {
    const char* name;
    size_t read;          // bytes fed before the read ends
    bool moving;          // the bytes move halfway
    size_t finish_offset;  // 0: no Finish (the read failed)
    size_t finish_length;
  } cases[] = {
      {"read ended inside the archive", package.size() - 1000, false, offset, archive.size()},
      {"read ended inside the header", kBlockOffset + 4, false, offset, archive.size()},
      {"bytes moved", package.size(), true, offset, archive.size()},
      {"caller located another range", package.size(), false, offset + 1, archive.size() - 1},
      {"read failed", package.size(), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::string bytes;
      bytes.reserve(package.size());
      gc::TempArchiveWriter writer(temp_, kBlockOffset);
      for (size_t at = 0; at < c.read; at += 40960) {
        if (c.moving && at >= c.read / 2) {
          writer.Moving();
          break;
        }
        bytes.append(package, at, std::min<size_t>(40960, c.read - at));
        writer.Read(bytes);
      }
      if (c.finish_offset) {
        EXPECT_FALSE(writer.Finish(c.finish_offset, c.finish_length));
        EXPECT_FALSE(Exists(temp_)) << "removed by Finish";
      }
    }
    EXPECT_FALSE(Exists(temp_));
  }
}

}  // namespace
