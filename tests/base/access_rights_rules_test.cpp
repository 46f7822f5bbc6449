#include "base/access_rights_rules.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

TEST(IsSameOrInside, ComparesWholeComponents) {
  struct Case {
    const wchar_t* path;
    const wchar_t* root;
    bool inside;
  } cases[] = {
      {L"C:\\Users\\bob\\AppData", L"C:\\Users", true},
      {L"c:\\users\\BOB", L"C:\\Users\\", true},
      {L"C:\\Users", L"C:\\Users", true},
      {L"C:\\Users\\", L"C:\\Users", true},
      {L"C:/Users/bob", L"C:\\Users", true},
      {L"C:\\UsersData\\x", L"C:\\Users", false},  // a longer name is another folder
      {L"C:\\Use", L"C:\\Users", false},
      {L"D:\\Users\\bob", L"C:\\Users", false},
      {L"C:\\ProgramData\\Corvale", L"C:\\Users", false},
      {L"C:\\Users\\bob", L"", false},
      {L"", L"C:\\Users", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gc::IsSameOrInside(c.path, c.root), c.inside)
        << std::string(c.path, c.path + wcslen(c.path)) << " in " << std::string(c.root, c.root + wcslen(c.root));
  }
}

}  // namespace
