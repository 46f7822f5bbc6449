#include "base/system_info.h"

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/access_rights.h"
#include "base/file_util.h"
#include "base/registry.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kProbeExe[] = L"gc_version_probe.exe";
constexpr wchar_t kAppDefaults[] = L"Software\\Wine\\AppDefaults\\gc_version_probe.exe";

// Run in a copy of this program: reports the version tests in its exit code and, when a
// folder is named, whether the access-rights helper accepted it (4).
TEST(VersionProbe, DISABLED_Report) {
  wchar_t folder[520] = {};
  int granted = 0;
  if (::GetEnvironmentVariableW(L"GC_PROBE_FOLDER", folder, 520)) {
    gc::FolderGrant grant;
    granted = grant.Prepare({folder}) && grant.Apply() ? 4 : 0;
  }
  ::ExitProcess((IsWindows10() ? 1 : 0) | (IsNt6OrLater() ? 2 : 0) | granted | 0x100);
}

// Wine's reported Windows version, set for the probe's file name only so that programs
// running alongside keep theirs.
class ReportedVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = GetTempFolder() + L"gc_version_probe";
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ASSERT_TRUE(CreateFolderTree(dir_));
    probe_ = dir_ + L"\\" + kProbeExe;
    ASSERT_TRUE(::CopyFileW(GetModulePath().c_str(), probe_.c_str(), FALSE));
  }
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kAppDefaults);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Exit code of the probe run under Wine's version setting `version`.
  DWORD RunProbe(const wchar_t* version, const std::wstring& grant_folder) {
    RegistryKey key;
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, kAppDefaults), 0);
    EXPECT_EQ(key.WriteString(L"Version", version), 0);
    key.Close();
    ::SetEnvironmentVariableW(L"GC_PROBE_FOLDER", grant_folder.empty() ? nullptr : grant_folder.c_str());
    std::wstring line = L"\"" + probe_ + L"\" --gtest_also_run_disabled_tests --gtest_filter=VersionProbe.*";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    DWORD code = 0;
    if (::CreateProcessW(probe_.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      ::WaitForSingleObject(pi.hProcess, 60000);
      ::GetExitCodeProcess(pi.hProcess, &code);
      ::CloseHandle(pi.hThread);
      ::CloseHandle(pi.hProcess);
    }
    ::SetEnvironmentVariableW(L"GC_PROBE_FOLDER", nullptr);
    return code;
  }

  std::wstring dir_;
  std::wstring probe_;
};

TEST_F(ReportedVersionTest, Windows10AndVistaTestsFollowTheReportedVersion) {
  struct Case {
    const wchar_t* version;
    bool windows10;
    bool nt6;
  };
  const Case cases[] = {
      {L"win10", true, true},
      {L"win81", false, true},
      {L"win7", false, true},
      {L"winxp64", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.version).string());
    DWORD code = RunProbe(c.version, L"");
    ASSERT_EQ(code & 0x100, 0x100u) << "probe did not report, exit code " << code;
    EXPECT_EQ((code & 1) != 0, c.windows10);
    EXPECT_EQ((code & 2) != 0, c.nt6);
  }
}

TEST_F(ReportedVersionTest, GrantDoesNothingBeforeVista) {
  // A file where a folder is expected: refused from Vista on, never even looked at before.
  const std::wstring folder = L"C:\\gc_access_closed_xp";
  const std::wstring not_a_folder = folder + L"\\not_a_folder";
  ASSERT_TRUE(CreateFolderTree(folder));
  ASSERT_TRUE(WriteWholeFile(not_a_folder, "x"));
  EXPECT_EQ(RunProbe(L"winxp64", not_a_folder) & 0x107, 0x104u);
  EXPECT_EQ(RunProbe(L"win7", not_a_folder) & 0x107, 0x102u);
  EXPECT_EQ(RunProbe(L"win7", folder) & 0x107, 0x106u);
}

}  // namespace
