// The unpacker and its rollback on small archives built here: what lands on disk, what
// the record says, what is refused, and what a rollback leaves.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/text.h"
#include "setup/package_block.h"
#include "setup/package_file.h"
#include "setup/uninstall_worker.h"
#include "setup/unpacker.h"
#include "tests/setup/setup_test_support.h"
#include "tools/gcpack/zip_archive.h"

namespace {

using setuptest::Exists;
using setuptest::ReadBytes;
using setuptest::Snapshot;

std::string Zip(const std::vector<std::pair<std::string, std::string>>& files) {
  gc::ZipWriter zip;
  for (const auto& f : files) {
    if (!f.first.empty() && f.first.back() == '/')
      zip.AddDirectory(f.first);
    else
      zip.AddFile(f.first, f.second);
  }
  std::string archive;
  zip.Finish(&archive);
  return archive;
}

// Damages the last entry of a ZipWriter archive in both of its headers, so only the data
// can tell: 1 claims twice its size, 2 changes its CRC.
std::string DamageLast(std::string archive, int how) {
  const size_t end = archive.size() - 22;
  const uint32_t entries = static_cast<uint8_t>(archive[end + 10]) | static_cast<uint8_t>(archive[end + 11]) << 8;
  size_t central = gc::LoadLe32(archive.data() + end + 16);
  for (uint32_t i = 0; i + 1 < entries; ++i) {
    const size_t name = static_cast<uint8_t>(archive[central + 28]) | static_cast<uint8_t>(archive[central + 29]) << 8;
    central += 46 + name;
  }
  const size_t local = gc::LoadLe32(archive.data() + central + 42);
  auto patch = [&](size_t central_at, size_t local_at, uint32_t value) {
    gc::StoreLe32(&archive[central + central_at], value);
    gc::StoreLe32(&archive[local + local_at], value);
  };
  if (how == 1) patch(24, 22, gc::LoadLe32(archive.data() + central + 24) * 2);
  if (how == 2) patch(16, 14, gc::LoadLe32(archive.data() + central + 16) ^ 0x5A5A5A5Au);
  return archive;
}

class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = GetTempFolder() + L"gc_unpack_test";
    folder_ = scratch_ + L"\\dest";
    DeleteFolderTree(scratch_);
    ASSERT_TRUE(CreateFolderTree(folder_));
  }
  void TearDown() override { DeleteFolderTree(scratch_); }

  gc::Unpacker::Result Unpack(const std::string& archive, JValue* record, gc::CreatedItems* created,
                              gc::UnpackHooks hooks = {}) {
    // The archive lies inside a larger file, as in an installer: its offsets count from
    // its own start, and nothing before or after it may be read as part of it.
    const std::string before(4099, 'B'), after = "PK\x05\x06 trailing bytes";
    const std::wstring path = scratch_ + L"\\package.bin";
    EXPECT_TRUE(WriteWholeFile(path, before + archive + after));
    gc::FileSource source(path);
    gc::Unpacker unpacker(folder_, hooks);
    if (!unpacker.Open(source, before.size(), archive.size())) {
      ADD_FAILURE() << "not opened as a ZIP archive";
      return gc::Unpacker::kFailed;
    }
    // As the install does: Run then plans from the entries Check read.
    uint64_t payload = 0;
    if (check_first_ && !unpacker.Check(&payload)) return gc::Unpacker::kFailed;
    return unpacker.Run(record, created);
  }

  std::vector<std::wstring> Decoded(const JValue& list) {
    std::vector<std::wstring> out;
    for (int i = 0; i < list.Size(); ++i) out.push_back(gc::DecodeRecordPath(list.Get(i)));
    return out;
  }

  std::wstring scratch_, folder_;
  bool check_first_ = false;
};

// Streaming writers and `zip -D` name only files: every missing parent is made and
// recorded outermost first, with the archive's separators kept in the record.
TEST_F(UnpackTest, NestedFoldersWithoutDirectoryEntries) {
  const std::string archive =
      Zip({{"a/b/c.txt", "deep"}, {"a/d.txt", "middle"}, {"top.txt", "top"}, {"w\\v.txt", "backslash"}});
  JValue record;
  gc::CreatedItems created;
  ASSERT_EQ(Unpack(archive, &record, &created), gc::Unpacker::kDone);

  EXPECT_EQ(ReadBytes(folder_ + L"\\a\\b\\c.txt"), "deep");
  EXPECT_EQ(ReadBytes(folder_ + L"\\a\\d.txt"), "middle");
  EXPECT_EQ(ReadBytes(folder_ + L"\\top.txt"), "top");
  EXPECT_EQ(ReadBytes(folder_ + L"\\w\\v.txt"), "backslash");
  const std::wstring& d = folder_;
  EXPECT_EQ(Decoded(record.Get("files")),
            (std::vector<std::wstring>{d + L"\\a/b/c.txt", d + L"\\a/d.txt", d + L"\\top.txt", d + L"\\w\\v.txt"}));
  EXPECT_EQ(Decoded(record.Get("folders")),
            (std::vector<std::wstring>{d + L"\\a", d + L"\\a/b", d + L"\\a", d, d + L"\\w"}));

  created.RemoveAll();
  EXPECT_TRUE(Snapshot(folder_).empty()) << "the rollback took the nested folders too";
  EXPECT_TRUE(Exists(folder_)) << "the folder was there before";
}

// Entries of every size from empty to several read-ahead windows, random and repetitive
// data: every file comes out byte for byte while the reads move between the central
// directory and the data.
TEST_F(UnpackTest, ManyEntriesOfMixedSizesComeOutExactly) {
  std::mt19937 random(7);
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 300; ++i) {
    const size_t size = i % 50 == 0 ? 200000 + random() % 100000 : i % 7 == 0 ? 0 : random() % 9000;
    std::string data(size, '\0');
    for (char& c : data) c = i % 2 ? static_cast<char>(random()) : static_cast<char>('a' + random() % 3);
    files.push_back({"s" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".bin", data});
  }
  JValue record;
  gc::CreatedItems created;
  ASSERT_EQ(Unpack(Zip(files), &record, &created), gc::Unpacker::kDone);
  EXPECT_EQ(record.Get("files").Size(), 300);
  for (const auto& f : files) {
    std::wstring path = folder_ + L"\\" + std::wstring(f.first.begin(), f.first.end());
    ASSERT_TRUE(ReadBytes(gc::WithBackslashes(path)) == f.second) << f.first;
  }
}

// Valid archives that other writers make: one without entries (only its end record) and
// folder entries ending with a backslash.
TEST_F(UnpackTest, EmptyArchivesAndBackslashFolderEntries) {
  gc::ZipWriter empty;
  std::string archive;
  ASSERT_TRUE(empty.Finish(&archive));
  ASSERT_EQ(archive.size(), 22u);
  JValue record;
  gc::CreatedItems created;
  EXPECT_EQ(Unpack(archive, &record, &created), gc::Unpacker::kDone);
  EXPECT_EQ(record.Get("files").Size(), 0);
  EXPECT_TRUE(Snapshot(folder_).empty());

  gc::ZipWriter backslashed;
  backslashed.AddDirectory("emptydir\\");
  backslashed.AddDirectory("a\\b\\");
  backslashed.AddFile("a\\b\\f.txt", "inside");
  ASSERT_TRUE(backslashed.Finish(&archive));
  JValue second;
  ASSERT_EQ(Unpack(archive, &second, &created), gc::Unpacker::kDone);
  const std::map<std::wstring, std::string> expected = {
      {L"\\emptydir", "<folder>"}, {L"\\a", "<folder>"}, {L"\\a\\b", "<folder>"}, {L"\\a\\b\\f.txt", "inside"}};
  EXPECT_EQ(Snapshot(folder_), expected);
  EXPECT_EQ(Decoded(second.Get("folders")).front(), folder_ + L"\\emptydir");
}

// Every refused name fails the unpack before anything is written under it, and what
// was unpacked before it rolls back to the tree as it was.
TEST_F(UnpackTest, RefusedNamesFailAndRollBack) {
  const char* const names[] = {
      "../up.txt",  "sub/../../up2.txt", "..\\up3.txt", "/rooted.txt", "NUL.txt",  "sub/com1.log",
      "what?.txt", "trailing.",         "ok.txt:stream", "   ",       "tab\there", "sub/CONOUT$",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    DeleteFolderTree(scratch_);
    ASSERT_TRUE(CreateFolderTree(folder_));
    const auto before = Snapshot(scratch_);
    JValue record;
    gc::CreatedItems created;
    EXPECT_EQ(Unpack(Zip({{"first/ok.txt", "unpacked first"}, {name, "refused"}}), &record, &created),
              gc::Unpacker::kFailed);
    created.RemoveAll();
    auto after = Snapshot(scratch_);
    after.erase(L"\\package.bin");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(Exists(L"C:\\rooted.txt"));
  }
}

// Data that ends before its recorded size, or does not match its CRC, fails the entry
// and leaves no part of the file behind.
TEST_F(UnpackTest, DamagedDataLeavesNoFile) {
  const std::string good = Zip({{"kept.txt", "first"}, {"sub/data.bin", std::string(100000, 'd')}});
  for (int how : {1, 2}) {
    SCOPED_TRACE(how == 1 ? "short data" : "CRC mismatch");
    DeleteFolderTree(folder_);
    ASSERT_TRUE(CreateFolderTree(folder_));
    JValue record;
    gc::CreatedItems created;
    EXPECT_EQ(Unpack(DamageLast(good, how), &record, &created), gc::Unpacker::kFailed);
    EXPECT_FALSE(Exists(folder_ + L"\\sub\\data.bin"));
    EXPECT_EQ(record.Get("files").Size(), 1) << "only the good entry is recorded";
    created.RemoveAll();
    EXPECT_TRUE(Snapshot(folder_).empty());
  }
}

// A name Windows cannot hold as a path (1,000 and 1,100 characters) between two ordinary
// entries: the unpack fails and the rollback takes every file written around it, whichever
// writer thread wrote it and whenever the failure was seen.
TEST_F(UnpackTest, OverlongNameFailsAndRollsBackEveryWriter) {
  const std::string long_names[] = {std::string(1000, 'n'), std::string(1100, 'n'), std::string(1000, 'd') + "/f.txt"};
  for (const std::string& name : long_names) {
    SCOPED_TRACE(name.size());
    DeleteFolderTree(folder_);
    ASSERT_TRUE(CreateFolderTree(folder_));
    const std::string archive = Zip({{"before.txt", std::string(300000, 'b')},
                                     {name, "too long"},
                                     {"after.txt", std::string(300000, 'a')}});
    JValue record;
    gc::CreatedItems created;
    EXPECT_EQ(Unpack(archive, &record, &created), gc::Unpacker::kFailed);
    created.RemoveAll();
    EXPECT_EQ(Snapshot(folder_), (std::map<std::wstring, std::string>{}));
  }
}

// A rollback removes what the unpack created, newest first, and nothing that was there:
// neither the user's files nor the folders that held them.
TEST_F(UnpackTest, RollbackLeavesWhatExistedBefore) {
  ASSERT_TRUE(CreateFolderTree(folder_ + L"\\a"));
  ASSERT_TRUE(WriteWholeFile(folder_ + L"\\a\\mine.txt", "the user's"));
  ASSERT_TRUE(WriteWholeFile(folder_ + L"\\keep.txt", "old"));
  const std::string archive = DamageLast(
      Zip({{"a/new.txt", "new"}, {"keep.txt", "new"}, {"b/c/d.txt", "deep"}, {"a/x/", ""}, {"z.txt", "zzz"}}), 2);
  JValue record;
  gc::CreatedItems created;
  ASSERT_EQ(Unpack(archive, &record, &created), gc::Unpacker::kFailed);
  EXPECT_TRUE(Exists(folder_ + L"\\b\\c\\d.txt")) << "unpacked before the damaged entry";
  created.RemoveAll();
  const std::map<std::wstring, std::string> expected = {
      {L"\\a", "<folder>"}, {L"\\a\\mine.txt", "the user's"}, {L"\\keep.txt", "new"}};
  EXPECT_EQ(Snapshot(folder_), expected) << "an overwritten file keeps its new bytes; it is not ours to delete";
}

// A target the plain open cannot take goes to the locked-file rule with its path in
// Windows form, so a holder of a file in a sub-folder can be found.
TEST_F(UnpackTest, LockedTargetGoesToTheRuleInWindowsForm) {
  ASSERT_TRUE(CreateFolderTree(folder_ + L"\\sub"));
  const std::wstring target = folder_ + L"\\sub\\held.dll";
  ASSERT_TRUE(WriteWholeFile(target, "old"));
  HANDLE holder = ::CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> asked;
  gc::UnpackHooks hooks;
  hooks.open_locked = [&](const std::wstring& path) {
    asked.push_back(path);
    ::CloseHandle(holder);  // the holder "ends"
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  };
  JValue record;
  gc::CreatedItems created;
  ASSERT_EQ(Unpack(Zip({{"sub/held.dll", "new bytes"}}), &record, &created, hooks), gc::Unpacker::kDone);
  EXPECT_EQ(asked, std::vector<std::wstring>{target});
  EXPECT_EQ(ReadBytes(target), "new bytes");
}

// Files are written on several threads, so one path must not stand for two things: a
// name that is a file and a folder at once fails the unpack whichever comes first, and a
// file named twice (in any case) is written in archive order, the last entry winning.
TEST_F(UnpackTest, PathsNamedTwice) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
  } refused[] = {
      {"file, then a folder of that name", {{"one.txt", "1"}, {"a", "file"}, {"a/b.txt", "inside"}}},
      {"folder, then a file of that name", {{"A/b.txt", "inside"}, {"two.txt", "2"}, {"a", "file"}}},
      {"folder entry over a file", {{"x/y", "file"}, {"X/Y/", ""}}},
      {"through a dot component", {{"d/./e", "file"}, {"d/e/f", "inside"}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    DeleteFolderTree(folder_);
    ASSERT_TRUE(CreateFolderTree(folder_));
    JValue record;
    gc::CreatedItems created;
    EXPECT_EQ(Unpack(Zip(c.files), &record, &created), gc::Unpacker::kFailed);
    created.RemoveAll();
    EXPECT_TRUE(Snapshot(folder_).empty());
  }

  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i) files.push_back({"many/f" + std::to_string(i), std::string(20000 + i, 'f')});
  files.insert(files.begin() + 5, {"same.txt", std::string(300000, '1')});
  files.push_back({"SAME.TXT", "last"});
  JValue record;
  gc::CreatedItems created;
  ASSERT_EQ(Unpack(Zip(files), &record, &created), gc::Unpacker::kDone);
  EXPECT_EQ(ReadBytes(folder_ + L"\\same.txt"), "last");
  const std::vector<std::wstring> written = Decoded(record.Get("files"));
  ASSERT_EQ(written.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(written[i], folder_ + L"\\" + std::wstring(files[i].first.begin(), files[i].first.end()))
        << "the record keeps archive order";
}

// Run plans from the entries Check read when it ran first: the same files, record and
// refusals as when Run reads the archive itself.
TEST_F(UnpackTest, PlanFromCheckedEntriesMatchesReadingAgain) {
  std::vector<std::pair<std::string, std::string>> files = {{"top.txt", "t"}, {"d/", ""}};
  for (int i = 0; i < 30; ++i)
    files.push_back({"d/e" + std::to_string(i % 3) + "/f" + std::to_string(i), std::string(5000 + 977 * i, 'a' + i % 26)});
  files.push_back({"D/E1/F4", "repeated, last wins"});
  const std::string archive = Zip(files);
  const std::vector<std::vector<std::pair<std::string, std::string>>> refused = {
      {{"one.txt", "1"}, {"a", "file"}, {"a/b.txt", "inside"}},
      {{"x/y", "file"}, {"X/Y/", ""}},
  };
  std::map<bool, std::pair<std::string, std::map<std::wstring, std::string>>> outcome;
  for (bool check_first : {false, true}) {
    SCOPED_TRACE(check_first ? "checked first" : "run alone");
    check_first_ = check_first;
    for (const auto& bad : refused) {
      DeleteFolderTree(folder_);
      ASSERT_TRUE(CreateFolderTree(folder_));
      JValue record;
      gc::CreatedItems created;
      EXPECT_EQ(Unpack(Zip(bad), &record, &created), gc::Unpacker::kFailed);
      created.RemoveAll();
      EXPECT_TRUE(Snapshot(folder_).empty());
    }
    DeleteFolderTree(folder_);
    ASSERT_TRUE(CreateFolderTree(folder_));
    JValue record;
    gc::CreatedItems created;
    ASSERT_EQ(Unpack(archive, &record, &created), gc::Unpacker::kDone);
    EXPECT_EQ(ReadBytes(folder_ + L"\\d\\e1\\f4"), "repeated, last wins");
    EXPECT_EQ(record.Get("files").Size(), static_cast<int>(files.size()) - 1);
    outcome[check_first] = {WriteJson(record), Snapshot(folder_)};
  }
  EXPECT_EQ(outcome[true].first, outcome[false].first);
  EXPECT_EQ(outcome[true].second, outcome[false].second);
}

}  // namespace
