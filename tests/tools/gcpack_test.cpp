// The packaging tool's library: deterministic folder archives, the refusals, the
// installer layout and the inspect report.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "setup/package_block.h"
#include "tests/common/fake_pe_image.h"
#include "tools/gcpack/packer.h"
#include "tools/gcpack/zip_archive.h"

namespace fs = std::filesystem;

namespace {

std::string FakeImage() { return gc::test::FakePeImage(); }

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes of entry `index`, inflated from its local header.
std::string Inflate(const std::string& archive, size_t local_offset, uint32_t compressed, uint32_t size) {
  size_t name_length = uint8_t(archive[local_offset + 26]) | uint8_t(archive[local_offset + 27]) << 8;
  size_t extra = uint8_t(archive[local_offset + 28]) | uint8_t(archive[local_offset + 29]) << 8;
  std::string out(size, '\0');
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.data() + local_offset + 30 + name_length + extra));
  z.avail_in = compressed;
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = size;
  int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "<inflate failed>";
}

class PackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("gcpack_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    payload_ = root_ / "payload";
    Write(payload_ / "b.txt", "second");
    Write(payload_ / "a.exe", std::string(300000, 'x') + "tail");
    Write(payload_ / "sub" / "c.dat", "third");
    fs::create_directories(payload_ / "empty");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_, payload_;
};

TEST_F(PackerTest, FolderArchiveIsDeterministicSortedAndComplete) {
  std::string first, second, why;
  ASSERT_TRUE(gc::ZipFolder(payload_, &first, &why)) << why;
  fs::last_write_time(payload_ / "b.txt", fs::last_write_time(payload_ / "b.txt") - std::chrono::hours(48));
  ASSERT_TRUE(gc::ZipFolder(payload_, &second, &why)) << why;
  EXPECT_EQ(first, second);

  std::vector<gc::ZipEntryInfo> entries;
  ASSERT_TRUE(gc::ListZipEntries(first, &entries, &why)) << why;
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.exe", "b.txt", "empty/", "sub/", "sub/c.dat"}));
  EXPECT_EQ(entries[0].method, 8);
  EXPECT_LT(entries[0].compressed, entries[0].size);
  // Local headers follow one another in directory order; inflate each file and compare.
  size_t offset = 0;
  const char* expected[] = {nullptr, "second", nullptr, nullptr, "third"};
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    ASSERT_EQ(gc::LoadLe32(first.data() + offset), 0x04034b50u);
    EXPECT_EQ(first.substr(offset + 10, 4), std::string("\0\0\x21\0", 4)) << "fixed 1980-01-01 timestamp";
    if (i == 0) EXPECT_EQ(Inflate(first, offset, e.compressed, e.size), std::string(300000, 'x') + "tail");
    if (expected[i]) EXPECT_EQ(Inflate(first, offset, e.compressed, e.size), expected[i]);
    offset += 30 + e.name.size() + e.compressed;
  }
}

TEST_F(PackerTest, ArchiveIsTheSameOnAnyNumberOfThreads) {
  // Files of mixed sizes and compressibility, so threads finish out of order.
  uint32_t seed = 13;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  uint64_t total = std::string(300000, 'x').size() + 4 + 6 + 5;
  for (int i = 0; i < 40; ++i) {
    std::string bytes(next() % (i % 5 == 0 ? 400000 : 3000), '\0');
    for (char& c : bytes) c = static_cast<char>(i % 2 ? next() >> 24 : 'a' + next() % 4);
    Write(payload_ / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i) + ".bin"), bytes);
    total += bytes.size();
  }
  std::string one, why;
  gc::ZipFolderOptions serial;
  serial.jobs = 1;
  ASSERT_TRUE(gc::ZipFolder(payload_, &one, &why, serial)) << why;
  for (unsigned jobs : {0u, 2u, 7u}) {
    gc::ZipFolderOptions options;
    options.jobs = jobs;
    std::vector<gc::PackProgress> seen;
    options.progress = [&seen](const gc::PackProgress& p) { seen.push_back(p); };
    std::string many;
    ASSERT_TRUE(gc::ZipFolder(payload_, &many, &why, options)) << why;
    EXPECT_TRUE(many == one) << jobs << " threads";
    ASSERT_EQ(seen.size(), 43u) << jobs << " threads";
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].files_done, i + 1);
      EXPECT_EQ(seen[i].files_total, 43u);
      EXPECT_EQ(seen[i].bytes_total, total);
    }
    EXPECT_EQ(seen.back().bytes_done, total);
  }
  std::vector<gc::ZipEntryInfo> entries;
  ASSERT_TRUE(gc::ListZipEntries(one, &entries, &why)) << why;
  EXPECT_EQ(entries.size(), 43u + 5u);  // and the folders d0, d1, d2, empty, sub
}

TEST_F(PackerTest, RefusesBadInputs) {
  std::string archive, why, out;
  ASSERT_TRUE(gc::ZipFolder(payload_, &archive, &why));
  std::string carrying = FakeImage();
  gc::PatchBlockOffset(carrying, 0x200);
  gc::ZipWriter evil_zip;
  evil_zip.AddFile("../evil.txt", "x");
  std::string evil;
  ASSERT_TRUE(evil_zip.Finish(&evil));
  struct Case {
    const char* name;
    std::string image, config, archive;
    const char* message;
  } cases[] = {
      {"not a PE file", "{\"mode\":1}", "{\"mode\":1}", archive, "not a Windows program image"},
      {"image with a block", carrying, "{\"mode\":1}", archive, "already carries"},
      {"unparsable configuration", FakeImage(), "{\"mode\":", archive, "does not parse"},
      {"configuration without mode", FakeImage(), "{\"channel\":1}", archive, "no \"mode\""},
      {"configuration not an object", FakeImage(), "[1]", archive, "not a JSON object"},
      {"archive not a ZIP", FakeImage(), "{\"mode\":1}", "just text", "archive:"},
      {"archive escaping the folder", FakeImage(), "{\"mode\":1}", evil, "../evil.txt"},
  };
  for (const Case& c : cases) {
    why.clear();
    EXPECT_FALSE(gc::BuildInstaller(c.image, c.config, c.archive, &out, &why)) << c.name;
    EXPECT_NE(why.find(c.message), std::string::npos) << c.name << ": " << why;
  }
#ifndef _WIN32
  // A name Windows would fold into "..": refused when packing, not discovered at install.
  fs::create_directories(payload_ / "...");
  EXPECT_FALSE(gc::ZipFolder(payload_, &archive, &why));
#endif
  EXPECT_FALSE(gc::ZipFolder(root_ / "missing", &archive, &why));
}

TEST_F(PackerTest, InstallerLayoutAndInspect) {
  std::string archive, why, installer, report;
  ASSERT_TRUE(gc::ZipFolder(payload_, &archive, &why));
  const std::string config = "{\"mode\":1,\"channel\":30010}\n";
  ASSERT_TRUE(gc::BuildInstaller(FakeImage(), config, archive, &installer, &why)) << why;
  std::string expected = FakeImage();
  gc::StoreLe32(&expected[0x7C], 0x200);
  std::string length(4, '\0');
  gc::StoreLe32(&length[0], static_cast<uint32_t>(config.size()));
  expected += length + config;
  gc::StoreLe32(&length[0], static_cast<uint32_t>(archive.size()));
  expected += length + archive;
  EXPECT_EQ(installer, expected);

  ASSERT_TRUE(gc::InspectSetupFile(installer, &report, &why)) << why;
  for (const char* part : {"mode: 1 (installer)", "channel: 30010", "entries (5)", "sub/c.dat", "empty/"})
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;

  // An uninstaller: its record's paths are shown decoded.
  std::string root = gc::Base64EncodeBytes("C:\\Games\\GC", 11);
  std::string file = gc::Base64EncodeBytes("C:\\Games\\GC\\sub/c.dat", 21);
  std::string record = "{\"channel\":7,\"files\":[\"" + file + "\"],\"folders\":[],\"mode\":0,\"setup\":{\"root\":\"" +
                       root + "\",\"shortcut\":null}}\n";
  std::string uninstaller = FakeImage();
  ASSERT_TRUE(gc::AppendPackageBlock(uninstaller, record, nullptr));
  ASSERT_TRUE(gc::InspectSetupFile(uninstaller, &report, &why)) << why;
  for (const char* part : {"(uninstaller)", "channel: 7", "root: C:\\Games\\GC", "C:\\Games\\GC\\sub/c.dat"})
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;

  EXPECT_FALSE(gc::InspectSetupFile(FakeImage(), &report, &why));
}

TEST_F(PackerTest, AtomicWriteLeavesNoPartialFile) {
  std::string why;
  ASSERT_TRUE(gc::WriteFileAtomically(root_ / "out.exe", "content", &why)) << why;
  ASSERT_TRUE(gc::WriteFileAtomically(root_ / "out.exe", "replaced", &why)) << why;
  std::string bytes;
  ASSERT_TRUE(gc::ReadFileBytes(root_ / "out.exe", &bytes, &why));
  EXPECT_EQ(bytes, "replaced");
  EXPECT_FALSE(fs::exists(root_ / "out.exe.gcpack-partial"));
  EXPECT_FALSE(gc::WriteFileAtomically(root_ / "missing" / "out.exe", "x", &why));
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(PackerTest, NamesAreFlaggedUtf8) {
  Write(payload_ / fs::u8path(u8"数据/数据.txt"), "gbk or utf-8");
  std::string archive, why;
  ASSERT_TRUE(gc::ZipFolder(payload_, &archive, &why)) << why;
  std::vector<gc::ZipEntryInfo> entries;
  ASSERT_TRUE(gc::ListZipEntries(archive, &entries, &why)) << why;
  bool found = false;
  for (const auto& e : entries) {
    EXPECT_EQ(e.flags & gc::kZipFlagUtf8, gc::kZipFlagUtf8) << e.name;
    found |= e.name == u8"数据/数据.txt";
  }
  EXPECT_TRUE(found) << "the name is stored as UTF-8";
  // The local header carries the flag too: an unzipper reads that one first.
  EXPECT_EQ(uint8_t(archive[7]) & 0x08, 0x08);

  gc::ZipWriter plain;
  plain.SetUtf8Names(false);
  plain.AddFile("a.txt", "x");
  ASSERT_TRUE(plain.Finish(&archive));
  ASSERT_TRUE(gc::ListZipEntries(archive, &entries, &why)) << why;
  EXPECT_EQ(entries[0].flags, 0);
}

TEST_F(PackerTest, RefusesNamesWindowsCannotHold) {
  // In a ready archive: every one reaches the installer's refusal otherwise.
  for (const char* name : {"CON", "sub/nul.txt", "a?.txt", "pipe|name", "dot.", "tab\tname",
                           "lpt1.log", "sub /x.txt"}) {
    gc::ZipWriter zip;
    zip.AddFile("good.txt", "x");
    zip.AddFile(name, "y");
    std::string archive, why, out;
    ASSERT_TRUE(zip.Finish(&archive));
    EXPECT_FALSE(gc::BuildInstaller(FakeImage(), "{\"mode\":1}", archive, &out, &why)) << name;
    EXPECT_NE(why.find("not a name Windows can hold"), std::string::npos) << name << ": " << why;
  }
  // A high byte is no control character, whatever the host's wchar_t.
  gc::ZipWriter zip;
  zip.AddFile("\xE6\x95\xB0.txt", "x");
  std::string archive, why, out;
  ASSERT_TRUE(zip.Finish(&archive));
  EXPECT_TRUE(gc::BuildInstaller(FakeImage(), "{\"mode\":1}", archive, &out, &why)) << why;
#ifndef _WIN32
  // From a folder (a Linux file system holds these names).
  for (const char* name : {"aux.dat", "what?.txt", "trailing."}) {
    fs::path bad = payload_ / "sub" / name;
    Write(bad, "z");
    EXPECT_FALSE(gc::ZipFolder(payload_, &archive, &why)) << name;
    EXPECT_NE(why.find("not a name Windows can hold"), std::string::npos) << name << ": " << why;
    fs::remove(bad);
  }
  EXPECT_TRUE(gc::ZipFolder(payload_, &archive, &why)) << why;
#endif
}

}  // namespace

namespace {

TEST(PackageConfigCheck, FilesTheConfigurationNamesMustBeInThePayload) {
  const std::vector<std::string> payload = {"zembraGC.exe", "bin/", "bin/Tool.exe", "docs/read me.txt"};
  struct Case {
    const char* name;
    const char* config;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"shipped", R"({"mode":1,"lastrun":"zembraGC.exe","shortcut":{"desktop":[{"file":"zembraGC.exe","name":"n"}]}})",
       nullptr},
      {"case and separators as Windows reads them",
       R"({"mode":1,"lastrun":"BIN\\tool.EXE","shortcut":{"taskbar":[{"file":"bin/tool.exe","name":"n"}]}})", nullptr},
      {"lastrun missing", R"({"mode":1,"lastrun":"zembra.exe"})", "\"lastrun\" names \"zembra.exe\""},
      {"lastrun a folder", R"({"mode":1,"lastrun":"bin"})", "\"lastrun\" names \"bin\""},
      {"desktop shortcut missing",
       R"({"mode":1,"shortcut":{"desktop":[{"file":"zembraGC.exe","name":"a"},{"file":"gone.exe","name":"b"}]}})",
       "shortcut \"desktop\" entry 1 \"file\" names \"gone.exe\""},
      {"taskbar shortcut missing", R"({"mode":1,"shortcut":{"taskbar":[{"file":"x/y.exe","name":"a"}]}})",
       "shortcut \"taskbar\" entry 0 \"file\" names \"x/y.exe\""},
      {"commands with arguments", R"({"mode":1,"instoptions":["zembraGC.exe mark m"],"instrun":["bin/tool"],)"
                                  R"("uninstrun":["docs/read me.txt now"]})",
       nullptr},
      {"instoptions program missing", R"({"mode":1,"instoptions":["zembraGC.exe a","setup2.exe /s"]})",
       "\"instoptions\" command 1 names \"setup2.exe\""},
      {"instrun program missing", R"({"mode":1,"instrun":["run.exe"]})", "\"instrun\" command 0 names \"run.exe\""},
      {"uninstrun program missing", R"({"mode":1,"uninstrun":["bin/clean.exe x"]})",
       "\"uninstrun\" command 0 names \"bin/clean.exe\""},
      {"commands not in an array start nothing", R"({"mode":1,"instrun":"nothing.exe"})", nullptr},
      {"mode a text", R"({"mode":"1"})", "\"mode\" is \"1\", not an integer"},
      {"mode a real", R"({"mode":1.5})", "\"mode\" is 1.5, not an integer"},
      {"channel a text", R"({"mode":1,"channel":"30010"})", "\"channel\" is \"30010\", not an integer"},
  };
  for (const Case& c : cases) {
    std::string why;
    std::vector<std::string> warnings;
    const bool ok = gc::CheckPackageConfig(c.config, &why, &payload, &warnings);
    if (!c.refusal) {
      EXPECT_TRUE(ok) << c.name << ": " << why;
      continue;
    }
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
    // A test package may leave the files out: then they are only warned of.
    if (why.find("not in the payload") == std::string::npos) continue;
    std::string again;
    warnings.clear();
    EXPECT_TRUE(gc::CheckPackageConfig(c.config, &again, &payload, &warnings, true)) << c.name;
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    EXPECT_NE(warnings[0].find(c.refusal), std::string::npos) << c.name << ": " << warnings[0];
  }
}

TEST(PackageConfigCheck, UnknownKeysAreWarningsAndTheInstallerRefusesNothingMore) {
  std::string why, archive, out;
  gc::ZipWriter zip;
  zip.AddFile("zembraGC.exe", "x");
  ASSERT_TRUE(zip.Finish(&archive));
  std::vector<std::string> warnings;
  ASSERT_TRUE(gc::BuildInstaller(gc::test::FakePeImage(),
                                 R"({"mode":1,"lastrun":"zembraGC.exe","quite":true,"version":"2.1","Channel":5})",
                                 archive, &out, &why, &warnings))
      << why;
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("unknown key \"Channel\""), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("unknown key \"quite\""), std::string::npos) << warnings[1];
  // The refusal reaches the installer build: nothing is made.
  out.clear();
  EXPECT_FALSE(gc::BuildInstaller(gc::test::FakePeImage(), R"({"mode":1,"lastrun":"gone.exe"})", archive, &out, &why));
  EXPECT_NE(why.find("\"lastrun\" names \"gone.exe\""), std::string::npos) << why;
  EXPECT_TRUE(out.empty());
}

}  // namespace
