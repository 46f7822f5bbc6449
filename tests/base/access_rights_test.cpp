#include "base/access_rights.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/file_util.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::wstring sid;  // string form, "S-1-1-0" for Everyone
  BYTE type;
  BYTE flags;
  DWORD mask;
  bool operator==(const Entry& o) const {
    return sid == o.sid && type == o.type && flags == o.flags && mask == o.mask;
  }
};

// The folder's explicit (not inherited) access entries, read straight from its list.
std::vector<Entry> ExplicitEntries(const std::wstring& folder) {
  std::vector<Entry> entries;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  EXPECT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    if (ace->Header.AceFlags & INHERITED_ACE) continue;
    wchar_t* text = nullptr;
    ::ConvertSidToStringSidW(&ace->SidStart, &text);
    entries.push_back({text ? text : L"?", ace->Header.AceType, ace->Header.AceFlags, ace->Mask});
    ::LocalFree(text);
  }
  ::LocalFree(sd);
  return entries;
}

std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  std::wstring result;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return result;
  BYTE buffer[256];
  DWORD size = 0;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) {
    wchar_t* text = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) result = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return result;
}

// Replaces the folder's list with explicit entries (string SID, access mask), inherited
// by everything below.
void SetEntries(const std::wstring& folder, const std::vector<std::pair<std::wstring, DWORD>>& wanted) {
  std::vector<PSID> sids;
  std::vector<EXPLICIT_ACCESS_W> list;
  for (const auto& w : wanted) {
    PSID sid = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(w.first.c_str(), &sid));
    sids.push_back(sid);
    EXPLICIT_ACCESS_W ea{};
    ea.grfAccessPermissions = w.second;
    ea.grfAccessMode = SET_ACCESS;
    ea.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    ea.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    list.push_back(ea);
  }
  PACL acl = nullptr;
  ASSERT_EQ(::SetEntriesInAclW(static_cast<ULONG>(list.size()), list.data(), nullptr, &acl),
            static_cast<DWORD>(ERROR_SUCCESS));
  std::wstring path = folder;
  ASSERT_EQ(::SetNamedSecurityInfoW(&path[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(acl);
  for (PSID sid : sids) ::LocalFree(sid);
}

const Entry* FindEveryone(const std::vector<Entry>& entries) {
  for (const Entry& e : entries)
    if (e.sid == L"S-1-1-0") return &e;
  return nullptr;
}

class AccessRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = GetTempFolder() + L"gc_access_" + std::wstring(info->name(), info->name() + strlen(info->name()));
    std::error_code ec;
    fs::remove_all(folder_, ec);
    ASSERT_TRUE(CreateFolderTree(folder_));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::wstring folder_;
};

// Full control of a file object. Wine keeps no access lists of its own for folders but
// maps them to and from Unix permission bits, which gives back DELETE | READ_CONTROL |
// SYNCHRONIZE and the file rights for a full grant; Windows gives back all of 0x1F01FF.
constexpr DWORD kFullControlCore = 0x001301FF;
constexpr BYTE kInheritBoth = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// Under Wine prepared by the CTest fixture (mode 770: entries for the system and the user
// only); on Windows a new folder below C:\ inherits no entry for Everyone.
const wchar_t kClosedFolder[] = L"C:\\gc_access_closed";

TEST(AccessRights, AddsInheritedFullControlBesideOtherEntries) {
  const std::wstring folder = kClosedFolder;
  ASSERT_TRUE(CreateFolderTree(folder));
  const std::vector<Entry> before = ExplicitEntries(folder);
  ASSERT_EQ(FindEveryone(before), nullptr) << "under Wine the folder must come from the CTest fixture";
  ASSERT_FALSE(before.empty());

  GrantEveryoneFullAccess(folder);
  const std::vector<Entry> after = ExplicitEntries(folder);
  const Entry* everyone = FindEveryone(after);
  ASSERT_NE(everyone, nullptr);
  EXPECT_EQ(everyone->type, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(everyone->flags & kInheritBoth, kInheritBoth);
  EXPECT_EQ(everyone->mask & kFullControlCore, kFullControlCore);
  for (const Entry& e : before) EXPECT_NE(std::find(after.begin(), after.end(), e), after.end());

  // A second call finds the entry and changes nothing.
  GrantEveryoneFullAccess(folder);
  EXPECT_EQ(ExplicitEntries(folder), after);
}

TEST_F(AccessRightsTest, KeepsAnExistingEveryoneEntryAsItIs) {
  const std::wstring user = CurrentUserSid();
  SetEntries(folder_, {{user, 0x001F01FF}, {L"S-1-1-0", FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}});
  const std::vector<Entry> before = ExplicitEntries(folder_);
  const Entry* everyone = FindEveryone(before);
  ASSERT_NE(everyone, nullptr);
  ASSERT_NE(everyone->mask & kFullControlCore, kFullControlCore);  // a lesser grant
  GrantEveryoneFullAccess(folder_);
  EXPECT_EQ(ExplicitEntries(folder_), before);
}

TEST_F(AccessRightsTest, MissingFolderIsLeftAlone) {
  const std::wstring missing = folder_ + L"\\missing";
  GrantEveryoneFullAccess(missing);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
