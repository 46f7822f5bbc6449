/*
 * Exercises RegistryKey and ReadInstallRecord against the real registry, in a scratch key that the
 * fixture creates for each test. The fixture also holds a plain system handle to that key, used to
 * plant malformed values and to inspect stored ones without going through the class being tested.
 * Expected results are system error codes, with 0 for success. The tests therefore need Windows
 * and a user hive that can be written.
 */
#include "base/registry.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

// Each test gets its own scratch key under HKCU, removed with everything below it.
class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name ends the path, so tests do not see each other's values. Widening
    // character by character is enough because test names are plain identifiers. The tree is
    // deleted before it is created, which clears whatever an interrupted run left behind.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = L"Software\\GcTests\\Registry\\" + std::wstring(info->name(), info->name() + strlen(info->name()));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no handle to close.
    if (raw_) ::RegCloseKey(raw_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  // Stores raw bytes, so values can be malformed on purpose.
  void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    ASSERT_EQ(::RegSetValueExW(raw_, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
  }

  std::wstring path_;
  // Full-access handle to the scratch key, owned by the fixture and separate from the keys the
  // tests open.
  HKEY raw_ = nullptr;
};

TEST_F(RegistryKeyTest, WrittenValuesReadBack) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), KEY_READ | KEY_WRITE), 0);
  EXPECT_EQ(key.WriteString(L"Path", L"C:\\游戏\\zembraGC"), 0);
  EXPECT_EQ(key.WriteDword(L"Channel", 30001), 0);
  EXPECT_EQ(key.WriteString(L"Null", nullptr), ERROR_INVALID_DATA);

  wchar_t text[64];
  // Counts characters, not bytes. It goes in as the size of the buffer and comes back as the
  // length read including the NUL: the path has 14 characters, so 15 is expected here and 30 bytes
  // in the store.
  DWORD capacity = 64;
  EXPECT_EQ(key.ReadString(L"Path", text, &capacity), 0);
  EXPECT_STREQ(text, L"C:\\游戏\\zembraGC");
  EXPECT_EQ(capacity, wcslen(L"C:\\游戏\\zembraGC") + 1);
  DWORD value = 0;
  EXPECT_EQ(key.ReadDword(L"Channel", &value), 0);
  EXPECT_EQ(value, 30001u);
  // The null text wrote nothing.
  EXPECT_EQ(::RegQueryValueExW(raw_, L"Null", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

  // The stored form is REG_SZ with its NUL.
  DWORD type = 0, bytes = 0;
  ASSERT_EQ(::RegQueryValueExW(raw_, L"Path", nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(bytes, (wcslen(L"C:\\游戏\\zembraGC") + 1) * sizeof(wchar_t));
}

TEST_F(RegistryKeyTest, ReadResultCodes) {
  // The system adds a forgotten NUL when one follows the data, so a non-NUL must follow.
  const wchar_t unterminated[] = L"abcd";
  const wchar_t with_nul[] = L"abc";
  // Three bytes cannot be a whole number of two-byte characters, so this must be refused as text.
  const char odd[] = {'a', 0, 0};
  const wchar_t expand[] = L"%TEMP%\\x";
  DWORD dword = 42;
  std::wstring long_path(200, L'p');
  SetRaw(L"Unterminated", REG_SZ, unterminated, 3 * sizeof(wchar_t));
  SetRaw(L"Odd", REG_SZ, odd, sizeof(odd));
  SetRaw(L"Empty", REG_SZ, with_nul, 0);
  SetRaw(L"Expand", REG_EXPAND_SZ, expand, sizeof(expand));
  SetRaw(L"Dword", REG_DWORD, &dword, sizeof(dword));
  SetRaw(L"Short", REG_DWORD, &dword, 2);
  SetRaw(L"Text", REG_SZ, with_nul, sizeof(with_nul));
  SetRaw(L"Long", REG_SZ, long_path.c_str(), static_cast<DWORD>((long_path.size() + 1) * sizeof(wchar_t)));
  SetRaw(L"Binary", REG_BINARY, long_path.c_str(), 400);

  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), KEY_READ), 0);

  // One read with a given buffer size and its expected outcome. The text is compared only when the
  // code is 0.
  struct Case {
    const wchar_t* name;
    DWORD capacity;
    LONG code;
    DWORD capacity_after;  // checked on success only
    const wchar_t* text;
  };
  // A stored size of zero is a valid empty text and reports 0 characters, without counting a NUL.
  // "abc" needs 4 with its NUL, so 4 succeeds and 3 gives ERROR_MORE_DATA. "%TEMP%\x" comes back
  // unexpanded, as 8 characters and the NUL.
  const Case cases[] = {
      {L"Text", 16, 0, 4, L"abc"},
      {L"Expand", 16, 0, 9, L"%TEMP%\\x"},  // not expanded
      {L"Empty", 16, 0, 0, L""},
      {L"Text", 4, 0, 4, L"abc"},  // exactly fits with its NUL
      {L"Text", 3, ERROR_MORE_DATA, 0, nullptr},
      {L"Long", 100, ERROR_MORE_DATA, 0, nullptr},
      {L"Unterminated", 16, ERROR_INVALID_DATA, 0, nullptr},
      {L"Odd", 16, ERROR_INVALID_DATA, 0, nullptr},
      {L"Dword", 16, ERROR_INVALID_DATA, 0, nullptr},
      {L"Binary", 16, ERROR_INVALID_DATA, 0, nullptr},  // wrong type wins over size
      {L"Missing", 16, ERROR_FILE_NOT_FOUND, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << std::string(c.name, c.name + wcslen(c.name)));
    wchar_t buffer[16];
    // The filler exposes a result that was not terminated, since stray # characters would then
    // follow the text.
    wmemset(buffer, L'#', 16);
    DWORD capacity = c.capacity;
    EXPECT_EQ(key.ReadString(c.name, buffer, &capacity), c.code);
    if (c.code == 0) {
      EXPECT_EQ(capacity, c.capacity_after);
      EXPECT_STREQ(buffer, c.text);
    } else {
      // A failed read must leave the caller's capacity alone, so it does not tell how much room
      // was needed.
      EXPECT_EQ(capacity, c.capacity);
    }
  }

  struct DwordCase {
    const wchar_t* name;
    LONG code;
  };
  // The type and the exact four-byte size both count. A text too large for a DWORD is still
  // invalid data and not ERROR_MORE_DATA.
  const DwordCase dword_cases[] = {
      {L"Dword", 0}, {L"Text", ERROR_INVALID_DATA}, {L"Long", ERROR_INVALID_DATA},
      {L"Short", ERROR_INVALID_DATA}, {L"Missing", ERROR_FILE_NOT_FOUND},
  };
  for (const DwordCase& c : dword_cases) {
    SCOPED_TRACE(testing::Message() << "value " << std::string(c.name, c.name + wcslen(c.name)));
    // The 7 must survive every failure, which lets callers set a default before reading.
    DWORD value = 7;
    EXPECT_EQ(key.ReadDword(c.name, &value), c.code);
    EXPECT_EQ(value, c.code == 0 ? 42u : 7u);
  }
}

TEST_F(RegistryKeyTest, FailedOpenKeepsHeldKeyAndCloseReportsNothingHeld) {
  RegistryKey key;
  // Closing an object that holds nothing counts as success.
  EXPECT_EQ(key.Close(), 0);
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), KEY_READ | KEY_WRITE), 0);
  HKEY held = key.handle();
  // The new key has to be opened before the old one is given up; otherwise a failed Open would
  // leave the object empty and the write below would fail.
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, (path_ + L"\\Missing").c_str(), KEY_READ), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.handle(), held);
  EXPECT_EQ(key.WriteDword(L"StillUsable", 1), 0);

  // Reopening closes the old key (result 0) and records the view bits of the new access.
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), KEY_READ | KEY_WOW64_64KEY), 0);
  // KEY_READ is not part of the view; only the registry view flag is kept, and Close resets it to
  // 0.
  EXPECT_EQ(key.view(), static_cast<REGSAM>(KEY_WOW64_64KEY));
  EXPECT_EQ(key.Close(), 0);
  EXPECT_FALSE(key.valid());
  EXPECT_EQ(key.view(), 0u);
}

TEST_F(RegistryKeyTest, CreateAndDeleteSubKey) {
  RegistryKey parent;
  ASSERT_EQ(parent.Open(HKEY_CURRENT_USER, path_.c_str(), KEY_READ | KEY_WRITE), 0);
  {
    RegistryKey child;
    ASSERT_EQ(child.Create(HKEY_CURRENT_USER, (path_ + L"\\Child").c_str()), 0);
    EXPECT_EQ(child.WriteDword(L"V", 1), 0);
    // Creating an existing key opens it.
    ASSERT_EQ(child.Create(parent.handle(), L"Child"), 0);
    DWORD v = 0;
    EXPECT_EQ(child.ReadDword(L"V", &v), 0);
    EXPECT_EQ(v, 1u);
    // The parent handle is the one this same object holds, so Create must keep it open until the
    // new key exists. Closing it first would pass a dead handle to the system.
    ASSERT_EQ(child.Create(child.handle(), L"Grandchild"), 0);
  }
  // A key with sub-keys of its own is not deleted.
  EXPECT_NE(parent.DeleteSubKey(L"Child"), 0);
  RegistryKey child;
  ASSERT_EQ(child.Open(parent.handle(), L"Child", KEY_READ | KEY_WRITE), 0);
  EXPECT_EQ(child.DeleteSubKey(L"Grandchild"), 0);
  // Windows keeps a deleted key in a pending state while handles to it remain, so the handle is
  // closed before Child is deleted and looked up again.
  child.Close();
  EXPECT_EQ(parent.DeleteSubKey(L"Child"), 0);
  EXPECT_EQ(child.Open(parent.handle(), L"Child", KEY_READ), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeyTest, InstallRecordReadsUninstallerAndVersion) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), KEY_READ | KEY_WRITE), 0);

  // An arbitrary starting value that shows whether the version was written.
  DWORD version = 99;
  // Missing key: empty, version untouched.
  EXPECT_EQ(gc::ReadInstallRecord(HKEY_CURRENT_USER, (path_ + L"\\Nope").c_str(), &version), L"");
  EXPECT_EQ(version, 99u);
  // Key without values: empty text, version still untouched.
  EXPECT_EQ(gc::ReadInstallRecord(HKEY_CURRENT_USER, path_.c_str(), &version), L"");
  EXPECT_EQ(version, 99u);

  // Text with an embedded NUL is cut there.
  const wchar_t embedded[] = L"C:\\Games\\unins000.exe\0junk";
  // The stored size covers the text after the inner NUL too, so the cut must come from reading and
  // not from storing.
  SetRaw(L"UninstallString", REG_SZ, embedded, sizeof(embedded));
  EXPECT_EQ(key.WriteDword(L"Version", 1203), 0);
  EXPECT_EQ(gc::ReadInstallRecord(HKEY_CURRENT_USER, path_.c_str(), &version), L"C:\\Games\\unins000.exe");
  EXPECT_EQ(version, 1203u);

  // A path longer than the 520-character buffer reads as empty.
  std::wstring too_long = L"C:\\" + std::wstring(600, L'x');
  EXPECT_EQ(key.WriteString(L"UninstallString", too_long.c_str()), 0);
  // The 603 characters are not shortened to fit: a truncated path would name a different file, and
  // the caller gets none instead.
  EXPECT_EQ(gc::ReadInstallRecord(HKEY_CURRENT_USER, path_.c_str(), &version), L"");
}

}  // namespace
