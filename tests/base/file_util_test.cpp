#include "base/file_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/system_info.h"

#include <winioctl.h>

namespace fs = std::filesystem;

namespace {

std::wstring Widen(const char* s) { return std::wstring(s, s + strlen(s)); }

// A fresh scratch folder per test inside the temporary folder, removed afterwards.
class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = GetTempFolder() + L"gc_file_util_" + Widen(info->name());
    std::error_code ec;
    fs::remove_all(root_, ec);
    ASSERT_TRUE(fs::create_directories(root_));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::wstring Path(const std::wstring& name) const { return root_ + L"\\" + name; }
  static std::string Read(const std::wstring& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    return bytes;
  }

  std::wstring root_;
};

std::string BinaryBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  if (size >= 4) bytes.replace(0, 4, "\r\n\0\x1a", 4);  // text-mode traps
  return bytes;
}

TEST_F(FileUtilTest, WholeFileRoundTripAcrossChunks) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{40960}, size_t{40961}, size_t{100000}}) {
    SCOPED_TRACE(size);
    std::string bytes = BinaryBytes(size);
    ASSERT_TRUE(WriteWholeFile(Path(L"data.bin"), bytes));
    EXPECT_EQ(fs::file_size(Path(L"data.bin")), size);
    EXPECT_EQ(Read(Path(L"data.bin")), bytes);
  }
  // Writing again truncates the longer content.
  ASSERT_TRUE(WriteWholeFile(Path(L"data.bin"), "short"));
  EXPECT_EQ(Read(Path(L"data.bin")), "short");
}

TEST_F(FileUtilTest, ReadFailsOnMissingOrLockedFileWithEmptyBytes) {
  std::string bytes = "stale";
  EXPECT_FALSE(ReadWholeFile(Path(L"missing.bin"), bytes));
  EXPECT_TRUE(bytes.empty());

  ASSERT_TRUE(WriteWholeFile(Path(L"locked.bin"), "content"));
  HANDLE lock = ::CreateFileW(Path(L"locked.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  bytes = "stale";
  EXPECT_FALSE(ReadWholeFile(Path(L"locked.bin"), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(WriteWholeFile(Path(L"locked.bin"), "other"));
  ::CloseHandle(lock);
  EXPECT_EQ(Read(Path(L"locked.bin")), "content");

  // A file that another program has open for reading and writing (with sharing) still reads.
  HANDLE shared = ::CreateFileW(Path(L"locked.bin").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(Read(Path(L"locked.bin")), "content");
  ::CloseHandle(shared);

  EXPECT_FALSE(WriteWholeFile(Path(L"no\\such\\folder\\x.bin"), "x"));
}

// A (sparse) file far larger than memory must fail as a value, not throw out of the call.
TEST_F(FileUtilTest, ReadFailsOnFileLargerThanMemory) {
  const std::wstring path = Path(L"huge.bin");
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  end.QuadPart = 1LL << 43;  // 8 TiB: beyond any heap here, even with overcommit
  DWORD ignored = 0;
  ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  bool sized = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
  ::CloseHandle(file);
  if (!sized) GTEST_SKIP() << "the file system refuses a sparse file of this size";
  std::string bytes = "stale";
  EXPECT_FALSE(ReadWholeFile(path, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(FileUtilTest, WriteFileRangeWritesTheClampedSlice) {
  const std::string bytes("abcdefgh\0ij", 11);
  struct Case {
    size_t offset;
    size_t count;
    std::string expected;
  };
  const Case cases[] = {
      {2, 3, "cde"},
      {2, 100, std::string("cdefgh\0ij", 9)},
      {0, 11, bytes},
      {11, 5, ""},
      {50, 5, ""},  // offset past the end: empty file, no out-of-range read
      {3, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
    ASSERT_TRUE(WriteWholeFile(Path(L"range.bin"), "previous content"));
    ASSERT_TRUE(WriteFileRange(Path(L"range.bin"), c.offset, bytes, c.count));
    EXPECT_EQ(Read(Path(L"range.bin")), c.expected);
  }
  EXPECT_FALSE(WriteFileRange(Path(L"missing\\range.bin"), 0, bytes, 3));
}

TEST_F(FileUtilTest, CreateFolderTree) {
  const std::wstring deep = Path(L"a\\b\\c");
  EXPECT_TRUE(CreateFolderTree(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(CreateFolderTree(deep));  // already there
  ASSERT_TRUE(WriteWholeFile(Path(L"file"), "x"));
  EXPECT_FALSE(CreateFolderTree(Path(L"file\\sub")));  // a file is in the way
}

TEST_F(FileUtilTest, DeleteFolderTreeRefusesRootsAndDeletesTrees) {
  const wchar_t* refused[] = {L"C:\\", L"  C:\\ \t", L"C:", L"C:\\\\", L"C:/", L"\\", L"", L"     ", L"X:\\\\\\"};
  for (const wchar_t* path : refused) {
    SCOPED_TRACE(testing::Message() << "[" << std::string(path, path + wcslen(path)) << "]");
    EXPECT_FALSE(DeleteFolderTree(path));
  }
  EXPECT_TRUE(fs::is_directory(L"C:\\windows"));

  ASSERT_TRUE(CreateFolderTree(Path(L"x\\y")));
  ASSERT_TRUE(WriteWholeFile(Path(L"x\\y\\f.txt"), "1"));
  ASSERT_TRUE(WriteWholeFile(Path(L"x\\g.txt"), "2"));
  ASSERT_TRUE(WriteWholeFile(Path(L"keep.txt"), "3"));
  EXPECT_TRUE(DeleteFolderTree(Path(L"x")));
  EXPECT_FALSE(fs::exists(Path(L"x")));
  EXPECT_TRUE(fs::exists(Path(L"keep.txt")));
}

TEST_F(FileUtilTest, ShellCopyMoveAndDelete) {
  ASSERT_TRUE(WriteWholeFile(Path(L"src.txt"), "new"));
  ASSERT_TRUE(WriteWholeFile(Path(L"dst.txt"), "old content"));
  EXPECT_TRUE(CopyPath(Path(L"dst.txt"), Path(L"src.txt")));  // replaces without asking
  EXPECT_EQ(Read(Path(L"dst.txt")), "new");
  EXPECT_TRUE(fs::exists(Path(L"src.txt")));

  ASSERT_TRUE(CreateFolderTree(Path(L"tree\\sub")));
  ASSERT_TRUE(WriteWholeFile(Path(L"tree\\sub\\f.txt"), "f"));
  EXPECT_TRUE(MovePath(Path(L"moved"), Path(L"tree")));
  EXPECT_FALSE(fs::exists(Path(L"tree")));
  EXPECT_EQ(Read(Path(L"moved\\sub\\f.txt")), "f");

  // Moving onto an existing file replaces it (the ".old" aside move relies on this).
  ASSERT_TRUE(WriteWholeFile(Path(L"a.old"), "stale"));
  EXPECT_TRUE(MovePath(Path(L"a.old"), Path(L"src.txt")));
  EXPECT_EQ(Read(Path(L"a.old")), "new");

  EXPECT_FALSE(DeletePath(Path(L"missing.txt")));
  EXPECT_FALSE(DeletePath(L""));
  EXPECT_TRUE(DeletePath(Path(L"dst.txt")));
  EXPECT_FALSE(fs::exists(Path(L"dst.txt")));
  EXPECT_TRUE(DeletePath(Path(L"moved")));
  EXPECT_FALSE(fs::exists(Path(L"moved")));
  EXPECT_FALSE(CopyPath(Path(L"c.txt"), Path(L"missing.txt")));
}

TEST(SpecialFolders, AreAbsoluteAndConsistent) {
  const std::wstring temp = GetTempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), L'\\');
  const std::wstring app_data = GetAppDataFolder();
  ASSERT_FALSE(app_data.empty());
  EXPECT_EQ(GetQuickLaunchFolder(), app_data + L"\\Microsoft\\Internet Explorer\\Quick Launch");
  for (const std::wstring& folder : {app_data, GetProgramFilesFolder(), GetDesktopFolder(false), GetDesktopFolder(true),
                                     GetAllUsersProgramsFolder()}) {
    SCOPED_TRACE(fs::path(folder).string());
    ASSERT_GT(folder.size(), 3u);
    EXPECT_EQ(folder[1], L':');
    EXPECT_NE(folder.back(), L'\\');
  }
  EXPECT_NE(GetDesktopFolder(true), GetDesktopFolder(false));
}

TEST(ModulePath, NamesThisExecutable) {
  const fs::path path = GetModulePath();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), L"base_file_util_test.exe");
  EXPECT_TRUE(fs::exists(path));
}

TEST(ResourceBytes, CopiesResourceAndFailsOnMissingOne) {
  std::string bytes = "stale";
  ASSERT_TRUE(LoadResourceBytes(nullptr, L"GCDATA", 7, bytes));
  EXPECT_EQ(bytes, std::string("resource\0bytes\n", 15));
  bytes = "stale";
  EXPECT_FALSE(LoadResourceBytes(nullptr, L"GCDATA", 8, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(LoadResourceBytes(::GetModuleHandleW(nullptr), L"NOSUCHTYPE", 7, bytes));
}

TEST(CommandLine, SplitsAtFirstUnquotedBlank) {
  struct Case {
    const wchar_t* line;
    const wchar_t* program;
    const wchar_t* parameters;
  };
  const Case cases[] = {
      {L"\"C:\\Program Files\\Emu\\uninst.exe\" /udeletedata", L"\"C:\\Program Files\\Emu\\uninst.exe\"",
       L"/udeletedata"},
      {L"  C:\\Emu\\uninst.exe  /a \"b c\"  ", L"C:\\Emu\\uninst.exe", L" /a \"b c\""},
      {L"C:\\Emu\\uninst.exe", L"C:\\Emu\\uninst.exe", L""},
      {L"\"C:\\a b\\x.exe\"", L"\"C:\\a b\\x.exe\"", L""},
      {L"   ", L"", L""},
  };
  for (const Case& c : cases) {
    std::wstring program = L"stale", parameters = L"stale";
    gc::SplitCommandLine(c.line, program, parameters);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(parameters, c.parameters);
  }
}

TEST_F(FileUtilTest, RunElevatedAndWaitRunsQuotedPathAndWaits) {
  // This test program itself, copied under a folder with a blank, is the program started:
  // it writes its report file before it ends, so the file exists once the call returns.
  ASSERT_TRUE(CreateFolderTree(Path(L"with blank")));
  const std::wstring program = Path(L"with blank\\probe.exe");
  ASSERT_TRUE(::CopyFileW(GetModulePath().c_str(), program.c_str(), FALSE));
  const std::wstring report = Path(L"with blank\\report.xml");
  const std::wstring line = L"  \"" + program + L"\" --gtest_filter=ModulePath.* --gtest_output=xml:\"" + report + L"\"  ";
  EXPECT_TRUE(RunElevatedAndWait(line));
  EXPECT_TRUE(fs::exists(report));

  EXPECT_FALSE(RunElevatedAndWait(L"\"" + Path(L"missing.exe") + L"\" /x"));
  EXPECT_FALSE(RunElevatedAndWait(L"   "));
}

// The picker is a real modal dialog owned by the caller: a helper thread answers it the
// way a user would (Cancel, then OK on the preselected folder).
struct PickerAnswer {
  DWORD thread;
  HWND owner;
  WPARAM button;
  bool owned_by_caller = false;
};

DWORD WINAPI AnswerPicker(void* param) {
  auto* answer = static_cast<PickerAnswer*>(param);
  for (int i = 0; i < 200; ++i) {
    HWND dialog = nullptr;
    while ((dialog = ::FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr) {
      if (::GetWindowThreadProcessId(dialog, nullptr) == answer->thread) break;
    }
    if (dialog && ::IsWindowVisible(dialog)) {
      answer->owned_by_caller = ::GetWindow(dialog, GW_OWNER) == answer->owner;
      ::Sleep(200);  // let the tree fill and select its first item
      ::PostMessageW(dialog, WM_COMMAND, answer->button, 0);
      return 0;
    }
    ::Sleep(50);
  }
  return 1;
}

TEST(BrowseForFolder, CancelGivesNothingAndOkGivesAnExistingFolder) {
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  struct Case {
    const char* name;
    WPARAM button;
    bool chosen;
  } cases[] = {{"cancel", IDCANCEL, false}, {"ok", IDOK, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickerAnswer answer{::GetCurrentThreadId(), owner, c.button};
    HANDLE helper = ::CreateThread(nullptr, 0, AnswerPicker, &answer, 0, nullptr);
    ASSERT_NE(helper, nullptr);
    std::wstring path = L"stale";
    bool chosen = BrowseForFolder(owner, path);
    ::WaitForSingleObject(helper, INFINITE);
    DWORD code = 1;
    ::GetExitCodeThread(helper, &code);
    ::CloseHandle(helper);
    ASSERT_EQ(code, 0u) << "no picker dialog appeared";
    EXPECT_TRUE(answer.owned_by_caller);
    EXPECT_EQ(chosen, c.chosen);
    if (c.chosen) {
      const DWORD attributes = ::GetFileAttributesW(path.c_str());
      EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
      EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    } else {
      EXPECT_TRUE(path.empty());
    }
  }
  ::DestroyWindow(owner);
}

TEST(UniqueNumber, DiffersBetweenCalls) {
  const uint64_t a = NewUniqueNumber();
  const uint64_t b = NewUniqueNumber();
  EXPECT_NE(a, b);
  EXPECT_NE(a >> 32, 0u);  // the high half carries GUID fields too
}

}  // namespace
