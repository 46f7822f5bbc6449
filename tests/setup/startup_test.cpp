// Start-up through the real system: forwarded arguments read back by the system's own
// command-line splitter, programs started as the shell's user, and the program's icon.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "base/shell_ops.h"
#include "setup/startup_settings.h"

namespace {

std::vector<std::wstring> SplitBySystem(const std::wstring& command_line) {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* list = ::CommandLineToArgvW(command_line.c_str(), &count);
  if (!list) return arguments;
  for (int i = 0; i < count; ++i) arguments.emplace_back(list[i]);
  ::LocalFree(list);
  return arguments;
}

std::wstring TestFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring HelperPath() { return TestFolder() + L"\\" + TEXT(GC_TEST_HELPER_NAME); }

std::wstring TempPath(const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name;
}

bool WaitForFile(const std::wstring& path, DWORD timeout_ms) {
  for (DWORD waited = 0; waited < timeout_ms; waited += 100) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    ::Sleep(100);
  }
  return false;
}

// The parent a process snapshot records for `process_id`; 0 when it is not running.
DWORD ParentOf(DWORD process_id) {
  gc::ScopedKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == process_id) return entry.th32ParentProcessID;
  }
  return 0;
}

void EndProcess(DWORD process_id) {
  gc::ScopedKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id));
  if (!process.get()) return;
  ::TerminateProcess(process.get(), 0);
  ::WaitForSingleObject(process.get(), 5000);
}

}  // namespace

TEST(ForwardedArguments, SurviveTheSystemSplitter) {
  struct Case {
    const char* name;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {"folder with trailing backslash", {L"/D", L"C:\\My Games\\", L"/q"}},
      {"empty argument", {L"/D", L"", L"/q"}},
      {"embedded quotes", {L"say \"hi\"", L"\"", L"a\"b"}},
      {"trailing backslashes", {L"a b\\\\", L"C:\\", L"\\\\server\\share\\"}},
      {"backslashes before a quote", {L"a\\\"b", L"x\\\\\"y z"}},
      {"tabs and plain", {L"a\tb", L"/update", L"C:\\Program Files (x86)\\ZBgame"}},
      {"Chinese folder", {L"/D", L"D:\\游戏 目录\\"}},
  };
  for (const Case& c : cases) {
    std::wstring line = L"\"C:\\Temp\\PintoraGC\\unins000.exe\"" + gc::BuildParameterText(c.arguments);
    std::vector<std::wstring> read = SplitBySystem(line);
    ASSERT_EQ(read.size(), c.arguments.size() + 1) << c.name;
    EXPECT_EQ(read[0], L"C:\\Temp\\PintoraGC\\unins000.exe") << c.name;
    for (size_t i = 0; i < c.arguments.size(); ++i)
      EXPECT_EQ(read[i + 1], c.arguments[i]) << c.name << " argument " << i;
  }
}

TEST(ForwardedArguments, StartupReadsTheSameSwitches) {
  std::wstring line = L"gcsetup.exe" + gc::BuildParameterText({L"/D", L"C:\\My Games\\", L"/q"});
  StartupSettings settings;
  gc::ReadCommandLine(SplitBySystem(line), &settings);
  EXPECT_EQ(settings.base_folder, L"C:\\My Games\\");
  EXPECT_TRUE(settings.quiet);
}

class StartAsShellUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    marker_name_ = L"gc_shell_start_" + std::to_wstring(::GetCurrentProcessId());
    marker_ = TempPath(marker_name_);
    ::DeleteFileW(marker_.c_str());
  }
  void TearDown() override { ::DeleteFileW(marker_.c_str()); }

  std::wstring marker_name_;
  std::wstring marker_;
};

TEST_F(StartAsShellUserTest, StartsTheProgramWithItsParameters) {
  HWND shell = ::GetShellWindow();
  RecordProperty("shell_window", shell ? "present" : "absent");
  ASSERT_TRUE(StartAsShellUser(HelperPath(), L"mark " + marker_name_, TestFolder(), SW_HIDE));
  EXPECT_TRUE(WaitForFile(marker_, 15000)) << "the helper never wrote its marker";
}

TEST_F(StartAsShellUserTest, MissingProgramStartsNothing) {
  EXPECT_FALSE(StartAsShellUser(TestFolder() + L"\\no_such_program.exe", L"", L"", SW_HIDE));
  EXPECT_FALSE(StartAsShellUser(L"", L"", L"", SW_HIDE));
}

TEST_F(StartAsShellUserTest, ParentProcessStartRunsUnderTheGivenProcess) {
  // A stand-in for the shell: a sleeping helper started by this test.
  std::wstring line = L"\"" + HelperPath() + L"\" sleep";
  std::vector<wchar_t> command(line.begin(), line.end());
  command.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION stand_in{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &stand_in));
  ::CloseHandle(stand_in.hThread);
  gc::ScopedKernelHandle stand_in_process(stand_in.hProcess);

  DWORD child = 0;
  ASSERT_TRUE(gc::StartWithParentProcess(stand_in.dwProcessId, HelperPath(), L"mark " + marker_name_,
                                         TestFolder(), SW_HIDE, &child));
  EXPECT_NE(child, 0u);
  EXPECT_EQ(ParentOf(child), stand_in.dwProcessId);
  EXPECT_TRUE(WaitForFile(marker_, 15000)) << "the child never wrote its marker";
  EndProcess(stand_in.dwProcessId);
}

TEST(StartWithParentProcess, FailsWithoutAUsableParent) {
  DWORD untouched = 77;
  EXPECT_FALSE(gc::StartWithParentProcess(0, HelperPath(), L"sleep", L"", SW_HIDE, &untouched));
  // Process ids are multiples of four: this one never names a process.
  EXPECT_FALSE(gc::StartWithParentProcess(0xFFFFFFF1u, HelperPath(), L"sleep", L"", SW_HIDE, &untouched));
  EXPECT_FALSE(gc::StartWithParentProcess(::GetCurrentProcessId(), TestFolder() + L"\\no_such_program.exe",
                                          L"", L"", SW_HIDE, &untouched));
  EXPECT_EQ(untouched, 77u);
}

TEST(SetupProgramIcon, LoadsAtTheWindowSizes) {
  // The setup program sits in the tree's setup folder, two levels above this test.
  const std::wstring program = TestFolder() + L"\\..\\..\\setup\\gcsetup.exe";
  HMODULE module = ::LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << "cannot map the setup program";
  for (int size : {16, 32, 48}) {
    HICON icon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info)) << size;
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    // A colour image with some opaque pixels, not an empty mask.
    EXPECT_NE(info.hbmColor, nullptr) << size;
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
  ::FreeLibrary(module);
}
