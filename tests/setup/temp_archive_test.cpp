// The temporary archive written while the package is read: the exact archive the caller
// located whatever happened during the read, and no file once its writer is gone.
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

  // The whole file, opened the way the unpack opens it.
  std::string SharedRead(const std::wstring& path) {
    HANDLE file = gc::OpenSharedForReading(path);
    if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
    std::string out;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    ::CloseHandle(file);
    return out;
  }

  std::wstring scratch_, temp_;
};

// Through the real read, with an archive of several write pieces and wake-ups. Minizip's
// readers open the file beside the writer's handle, and it goes with the writer.
TEST_F(TempArchiveTest, CopiesTheArchiveWhileThePackageIsRead) {
  for (size_t size : {size_t{0}, size_t{5000}, size_t{5u << 20} + 12345}) {
    SCOPED_TRACE(size);
    const std::string archive = RandomBytes(size, static_cast<unsigned>(size));
    const std::wstring package = scratch_ + L"\\package.exe";
    ASSERT_TRUE(WriteWholeFile(package, Package(archive)));
    {
      std::string bytes;
      gc::TempArchiveWriter writer(temp_, kBlockOffset);
      ASSERT_TRUE(ReadWholeFile(package, bytes, &writer));
      size_t offset = 0, length = 0;
      ASSERT_EQ(gc::LocateInstallerArchive(bytes, kBlockOffset, &offset, &length), 0);
      EXPECT_TRUE(writer.Finish(bytes, offset, length));
      EXPECT_TRUE(SharedRead(temp_) == archive);
    }
    EXPECT_FALSE(Exists(temp_)) << "removed with its writer";
  }
}

// Fed by hand: whenever the copy made during the read is not the archive the caller
// located, Finish writes that archive itself; a read that fails leaves no file.
TEST_F(TempArchiveTest, FinishWritesTheLocatedArchiveWhenTheCopyFellShort) {
  const std::string archive = RandomBytes(3u << 20, 5);
  std::string package = Package(archive);
  const size_t offset = package.size() - archive.size();
  const struct Case {
    const char* name;
    size_t read;     // bytes fed before the read ends
    bool moving;     // the bytes move halfway
    bool finish;     // false: the read failed, Finish is not called
    size_t from;     // what the caller located
    size_t length;
  } cases[] = {
      {"read ended inside the archive", package.size() - 1000, false, true, offset, archive.size() - 1000},
      {"read ended inside the header", kBlockOffset + 4, false, true, 0, kBlockOffset + 4},
      {"bytes moved", package.size(), true, true, offset, archive.size()},
      {"caller located another range", package.size(), false, true, offset + 1, archive.size() - 1},
      {"read failed", package.size() / 2, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::string bytes;
      bytes.reserve(package.size());
      gc::TempArchiveWriter writer(temp_, kBlockOffset);
      for (size_t at = 0; at < c.read; at += 40960) {
        if (c.moving && at >= c.read / 2) writer.Moving();
        bytes.append(package, at, std::min<size_t>(40960, c.read - at));
        writer.Read(bytes);
      }
      if (c.finish) {
        ASSERT_TRUE(writer.Finish(bytes, c.from, c.length));
        EXPECT_TRUE(SharedRead(temp_) == bytes.substr(c.from, c.length));
      }
    }
    EXPECT_FALSE(Exists(temp_));
  }
}

// A range the bytes do not hold is refused, not read past their end.
TEST_F(TempArchiveTest, FinishRefusesARangeOutsideTheBytes) {
  const std::string bytes = Package("archive");
  gc::TempArchiveWriter writer(temp_, kBlockOffset);
  EXPECT_FALSE(writer.Finish(bytes, bytes.size() - 3, 4));
  EXPECT_FALSE(Exists(temp_));
}

}  // namespace
