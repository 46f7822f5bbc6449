#include "base/access_rights.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/shell_folders.h"
#include "tests/common/host_link.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kFullControl = 0x001F01FF;
constexpr DWORD kReadRun = 0x001200A9;
constexpr BYTE kInheritBoth = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr DWORD kRightsChangers = WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

struct Entry {
  std::string sid;  // string form: "S-1-1-0" Everyone, "S-1-5-32-545" Users
  BYTE type;
  BYTE flags;
  DWORD mask;
  bool operator==(const Entry& o) const {
    return sid == o.sid && type == o.type && flags == o.flags && mask == o.mask;
  }
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{" << e.sid << " type " << int(e.type) << " flags " << int(e.flags) << " mask 0x" << std::hex
             << e.mask << std::dec << "}";
}

std::vector<Entry> EntriesOf(const ACL* acl) {
  std::vector<Entry> entries;
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!::GetAce(const_cast<ACL*>(acl), i, reinterpret_cast<void**>(&ace))) continue;
    char* text = nullptr;
    ::ConvertSidToStringSidA(&ace->SidStart, &text);
    entries.push_back({text ? text : "?", ace->Header.AceType, ace->Header.AceFlags, ace->Mask});
    ::LocalFree(text);
  }
  return entries;
}

// An access list from SDDL entries, for example "(A;OICI;FA;;;WD)".
struct SddlAcl {
  explicit SddlAcl(const wchar_t* entries) {
    std::wstring text = std::wstring(L"D:") + entries;
    EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &sd, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    ::GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted);
  }
  ~SddlAcl() { ::LocalFree(sd); }
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL acl = nullptr;
};

std::vector<Entry> Built(const ACL* current) {
  ACL* built = gc::BuildFolderAcl(current);
  EXPECT_NE(built, nullptr);
  std::vector<Entry> entries = EntriesOf(built);
  ::LocalFree(built);
  return entries;
}


const Entry kUsersModify{"S-1-5-32-545", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, gc::kUsersModifyMask};

TEST(BuildFolderAcl, GrantsUsersModifyAndDropsTheOldEveryoneEntry) {
  struct Case {
    const char* name;
    const wchar_t* current;
    std::vector<Entry> expected;
  } cases[] = {
      {"earlier version's grant",
       L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)",
       {{"S-1-5-18", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, kFullControl},
        {"S-1-5-32-544", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, kFullControl},
        kUsersModify}},
      {"Everyone by generic rights",
       L"(A;OICI;GA;;;WD)(A;OICI;FA;;;BA)",
       {{"S-1-5-32-544", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, kFullControl}, kUsersModify}},
      // Only the entries that hand out rights go; an administrator's read entry stays.
      {"Everyone may read",
       L"(A;OICI;0x1200a9;;;WD)",
       {{"S-1-1-0", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, kReadRun}, kUsersModify}},
      {"denials keep their place before the new entry",
       L"(D;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;SY)",
       {{"S-1-5-21-1-2-3-1001", ACCESS_DENIED_ACE_TYPE, kInheritBoth, kFullControl},
        {"S-1-5-18", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, kFullControl},
        kUsersModify}},
      {"already granted: nothing added",
       L"(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)",
       {{"S-1-5-18", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, kFullControl}, kUsersModify}},
      // Users reading only, or not down the tree, still get the grant.
      {"Users read only",
       L"(A;OICI;0x1200a9;;;BU)",
       {{"S-1-5-32-545", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, kReadRun}, kUsersModify}},
      {"Users on the folder alone",
       L"(A;;0x1301bf;;;BU)",
       {{"S-1-5-32-545", ACCESS_ALLOWED_ACE_TYPE, 0, gc::kUsersModifyMask}, kUsersModify}},
      {"inherited entries are the system's to derive",
       L"(A;OICIID;FA;;;WD)(A;OICIID;FA;;;SY)",
       {kUsersModify}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SddlAcl current(c.current);
    ASSERT_NE(current.acl, nullptr);
    EXPECT_EQ(Built(current.acl), c.expected);
  }
}

TEST(BuildFolderAcl, NoListKeepsAdministratorsAndSystemIn) {
  const std::vector<Entry> built = Built(nullptr);
  const std::vector<Entry> expected = {
      {"S-1-5-32-544", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, kFullControl},
      {"S-1-5-18", ACCESS_ALLOWED_ACE_TYPE, kInheritBoth, kFullControl},
      kUsersModify};
  EXPECT_EQ(built, expected);
}

TEST(BuildFolderAcl, OnlyAdministratorsAndSystemCanChangeRights) {
  SddlAcl current(L"(A;OICI;FA;;;WD)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;GA;;;WD)");
  for (const Entry& e : Built(current.acl)) {
    if (e.type != ACCESS_ALLOWED_ACE_TYPE || !(e.mask & kRightsChangers)) continue;
    EXPECT_TRUE(e.sid == "S-1-5-32-544" || e.sid == "S-1-5-18") << e;
  }
}

// The folder's whole security descriptor as text, to see that nothing changed.
std::wstring DescriptorText(const std::wstring& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return L"<unreadable>";
  wchar_t* text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
      sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
  std::wstring result = text ? text : L"<none>";
  ::LocalFree(text);
  ::LocalFree(sd);
  return result;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class FolderGrantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root_ = L"C:\\gc_grant_" + std::wstring(name, name + std::strlen(name));
    Remove();
    ASSERT_TRUE(CreateFolderTree(root_));
  }
  void TearDown() override { Remove(); }
  bool Link(const std::wstring& link, const std::wstring& target) {
    links_.push_back(link);
    return gc::test::MakeHostLink(link, target);
  }
  void Remove() {
    for (const std::wstring& link : links_) gc::test::RemoveHostLink(link);
    std::error_code ec;
    fs::remove_all(fs::path(root_), ec);
  }
  std::wstring root_;
  std::vector<std::wstring> links_;
};

TEST_F(FolderGrantTest, OwnFoldersAreOpenedUpAndOthersLeftOut) {
  const std::wstring made = root_ + L"\\made";
  const std::wstring missing = root_ + L"\\missing";
  const std::wstring profile = gc::GetSpecialFolder(CSIDL_APPDATA, true) + L"\\gc_grant_profile";
  ASSERT_TRUE(CreateFolderTree(made));
  ASSERT_TRUE(CreateFolderTree(profile));
  gc::FolderGrant grant;
  ASSERT_TRUE(grant.Prepare({made, missing, profile}));
  EXPECT_EQ(grant.Folders(), std::vector<std::wstring>{made}) << "missing and profile folders are left out";
  EXPECT_TRUE(grant.Apply());
  EXPECT_FALSE(fs::exists(fs::path(missing)));
  RemoveDirectoryW(profile.c_str());
}

// A link where a folder should be, anywhere in the set: no folder's rights change.
TEST_F(FolderGrantTest, LinksAndFilesAreRefusedBeforeAnythingChanges) {
  const std::wstring made = root_ + L"\\made";
  const std::wstring victim = root_ + L"\\victim";
  const std::wstring link = root_ + L"\\link";
  const std::wstring file = root_ + L"\\file";
  ASSERT_TRUE(CreateFolderTree(made));
  ASSERT_TRUE(CreateFolderTree(victim));
  ASSERT_TRUE(Link(link, victim));
  ASSERT_TRUE(WriteWholeFile(file, "x"));
  const std::wstring made_before = DescriptorText(made), victim_before = DescriptorText(victim);
  struct Case {
    const char* name;
    std::vector<std::wstring> folders;
  } cases[] = {
      {"link", {link}},
      {"link after a good folder", {made, link}},
      {"file", {made, file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gc::FolderGrant grant;
    EXPECT_FALSE(grant.Prepare(c.folders));
    EXPECT_TRUE(grant.Folders().empty());
    EXPECT_TRUE(grant.Apply()) << "nothing left to write";
  }
  EXPECT_EQ(Narrow(DescriptorText(victim)), Narrow(victim_before));
  EXPECT_EQ(Narrow(DescriptorText(made)), Narrow(made_before));
  EXPECT_FALSE(gc::ProtectForAdministrators(link));
  EXPECT_EQ(Narrow(DescriptorText(victim)), Narrow(victim_before));
}

// (Wine shows a host link to a file as a plain file, so the linked case is the folder one
// in the test above.)
TEST_F(FolderGrantTest, ProtectsFilesOnly) {
  const std::wstring file = root_ + L"\\unins000.exe";
  ASSERT_TRUE(WriteWholeFile(file, "MZ"));
  EXPECT_TRUE(gc::ProtectForAdministrators(file));
  EXPECT_FALSE(gc::ProtectForAdministrators(root_)) << "a folder is not a file";
  EXPECT_FALSE(gc::ProtectForAdministrators(root_ + L"\\missing.exe"));
}

}  // namespace
