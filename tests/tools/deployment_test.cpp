// A signed installer as an administrator deploys it, through the real program: the
// signature checked by the system's trust check with the test root trusted (and refused
// once a byte changed), a quiet install with "/log" leaving exactly the payload and the
// full uninstall registration, an uninstaller without the installer's signature entry, a
// logged quiet uninstall, a damaged package's log, and no log without the switch.
#include <gtest/gtest.h>
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "base/file_util.h"
#include "base/shell_folders.h"
#include "base/shell_ops.h"
#include "base/text.h"
#include "setup/package_block.h"
#include "setup/pe_image.h"
#include "setup/uninstall_details.h"
#include "tests/common/test_process.h"
#include "tests/setup/setup_test_support.h"

namespace {

using namespace setuptest;

constexpr wchar_t kBase[] = L"C:\\gc_deploy";
constexpr wchar_t kFolder[] = L"C:\\gc_deploy\\ZBgame\\zembraGC";

std::wstring SigningDir() { return FromUnix(GC_SIGNING_DIR); }
std::wstring PayloadDir() { return FromUnix((std::string(std::getenv("GC_BINARY_DIR")) + "/payload").c_str()); }

// Exit code of a command line run to its end; -1 when it cannot start or runs too long.
int RunProgram(const std::wstring& line, DWORD timeout_ms = 120000) {
  std::wstring copy = line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, &copy[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return -1;
  ::CloseHandle(info.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (::WaitForSingleObject(info.hProcess, timeout_ms) == WAIT_OBJECT_0) ::GetExitCodeProcess(info.hProcess, &code);
  else ::TerminateProcess(info.hProcess, 99);
  ::CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

std::string Utf8(const std::wstring& text) {
  TextPool pool;
  return ToNarrow(text.c_str(), pool);
}

// Whether the log holds `text` (UTF-8), with the log in the failure message.
::testing::AssertionResult LogHas(const std::string& log, const std::wstring& text) {
  if (log.find(Utf8(text)) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << Utf8(text) << "\" not in the log:\n" << log;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::set<std::wstring> TempLogs() {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((GetTempFolder() + L"gcsetup-*.log").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.insert(data.cFileName);
  while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

// The system's Authenticode check, with the signer's chain required to end in a trusted root.
bool SignatureTrusted(const std::wstring& path) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;  // no network
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  bool trusted = status == ERROR_SUCCESS;
  std::printf("trust check of %ls: 0x%08lX\n", path.c_str(), static_cast<unsigned long>(status));  // for a failure
  if (trusted) {
    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    trusted = signer && signer->pChainContext &&
              (signer->pChainContext->TrustStatus.dwErrorStatus &
               (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_NOT_SIGNATURE_VALID)) == 0;
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return trusted;
}

// The test root in the prefix's machine root store while it lives.
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& der) {
    cert_ = ::CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                           static_cast<DWORD>(der.size()));
    HCERTSTORE store = Open();
    if (cert_ && store) added_ = ::CertAddCertificateContextToStore(store, cert_, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    if (store) ::CertCloseStore(store, 0);
  }
  ~TrustedRoot() {
    if (HCERTSTORE store = added_ ? Open() : nullptr) {
      if (PCCERT_CONTEXT found = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert_, nullptr))
        ::CertDeleteCertificateFromStore(found);
      ::CertCloseStore(store, 0);
    }
    if (cert_) ::CertFreeCertificateContext(cert_);
  }
  bool added() const { return added_; }

 private:
  static HCERTSTORE Open() {
    return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  }
  PCCERT_CONTEXT cert_ = nullptr;
  bool added_ = false;
};

class DeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    DeleteKey(HKEY_LOCAL_MACHINE, kUninstallParent, L"PintoraGC");
    DeleteKey(HKEY_CURRENT_USER, L"SOFTWARE\\Corvale", L"PintoraGC");
    DeleteFolderTree(kBase);
  }
};

TEST_F(DeploymentTest, SystemTrustCheckAcceptsTheSignedInstallerOnlyWithItsRootAndBytes) {
  const std::string der = ReadBytes(SigningDir() + L"\\root.cer");
  ASSERT_FALSE(der.empty()) << "made by tools_gcpack_signing";
  // Trusted first: the chain engine keeps what it built in the process, so the refusal of
  // an untrusted root is left to the offer tests, which check it in their own process.
  TrustedRoot root(der);
  ASSERT_TRUE(root.added());
  EXPECT_TRUE(SignatureTrusted(SigningDir() + L"\\signed.exe"));
  EXPECT_FALSE(SignatureTrusted(SigningDir() + L"\\tampered.exe")) << "one archive byte changed";
  EXPECT_FALSE(SignatureTrusted(SigningDir() + L"\\unsigned.exe"));
}

TEST_F(DeploymentTest, SignedInstallerInstallsRegistersAndUninstallsWithLogs) {
  const std::wstring install_log = SigningDir() + L"\\install.log";
  const std::wstring uninstall_log = SigningDir() + L"\\uninstall.log";
  ::DeleteFileW(install_log.c_str());
  ::DeleteFileW(uninstall_log.c_str());
  const std::set<std::wstring> logs_before = TempLogs();

  ASSERT_EQ(RunProgram(L"\"" + SigningDir() + L"\\signed.exe\" /q /D " + kBase + L" \"/log=" + install_log + L"\""), 0);
  // Exactly the payload, and the uninstaller.
  std::map<std::wstring, std::string> expected = Snapshot(PayloadDir());
  std::map<std::wstring, std::string> installed = Snapshot(kFolder);
  ASSERT_EQ(installed.count(L"\\unins000.exe"), 1u);
  const std::string uninstaller = installed[L"\\unins000.exe"];
  installed.erase(L"\\unins000.exe");
  EXPECT_TRUE(installed == expected) << installed.size() << " items installed, " << expected.size() << " in the payload";

  // The uninstaller is the signed image with its signature entry cleared and a right checksum.
  gc::PeSignatureFields fields;
  ASSERT_TRUE(gc::ReadPeSignatureFields(uninstaller, &fields));
  EXPECT_EQ(fields.cert_offset, 0u);
  EXPECT_EQ(fields.cert_size, 0u);
  EXPECT_EQ(gc::LoadLe32(uninstaller.data() + fields.checksum_offset),
            gc::ComputePeChecksum(uninstaller, fields.checksum_offset));
  gc::PeSignatureFields signed_fields;
  const std::string signed_installer = ReadBytes(SigningDir() + L"\\signed.exe");
  ASSERT_TRUE(gc::ReadPeSignatureFields(signed_installer, &signed_fields));
  EXPECT_NE(signed_fields.cert_size, 0u);
  gc::MemorySource source(uninstaller);
  gc::PackageBlock record;
  ASSERT_TRUE(gc::ReadPackageBlockFrom(source, &record));
  EXPECT_NE(record.config.find("\"mode\":0"), std::string::npos) << "the record stays where it was";
  // For the signing tool run after this test.
  ASSERT_TRUE(WriteWholeFile(SigningDir() + L"\\unins000.exe", uninstaller));

  // The registration, with the values deployment tools and the programs list read.
  const std::wstring quoted = std::wstring(L"\"") + kFolder + L"\\unins000.exe\" /q";
  struct Value {
    const wchar_t* name;
    DWORD type;
    std::wstring data;  // empty: checked below
  } values[] = {
      {L"DisplayName", REG_SZ, L"Sorvu手游模拟器"},
      {L"UninstallString", REG_SZ, std::wstring(kFolder) + L"\\unins000.exe"},
      {L"DisplayIcon", REG_SZ, std::wstring(kFolder) + L"\\unins000.exe"},
      {L"Lang", REG_SZ, L"2052"},
      {L"Channel", REG_DWORD, L"30010"},
      {L"DisplayVersion", REG_SZ, L"1.0.0.8"},  // the program's file version: the configuration has none
      {L"QuietUninstallString", REG_SZ, quoted},
      {L"NoModify", REG_DWORD, L"1"},
      {L"NoRepair", REG_DWORD, L"1"},
      {L"EstimatedSize", REG_DWORD, L""},
      {L"InstallDate", REG_SZ, L""},
  };
  for (const Value& v : values) {
    auto got = RegValue(HKEY_LOCAL_MACHINE, kUninstallKey, v.name);
    EXPECT_EQ(got.first, v.type) << v.name;
    if (!v.data.empty()) EXPECT_EQ(got.second, v.data) << v.name;
  }
  uint64_t bytes = uninstaller.size();
  for (const auto& item : expected)
    if (item.second != "<folder>") bytes += item.second.size();
  EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, kUninstallKey, L"EstimatedSize").second, std::to_wstring((bytes + 1023) / 1024));
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  wchar_t today[16];
  swprintf(today, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallDate").second, today);

  const std::string log = ReadBytes(install_log);
  EXPECT_TRUE(LogHas(log, L"gcsetup started: "));
  EXPECT_TRUE(LogHas(log, L"no relaunch"));  // the elevation decision
  EXPECT_TRUE(LogHas(log, L"mode 1 (installer), channel 30010, quiet 1"));
  EXPECT_TRUE(LogHas(log, L"phase unpack: started"));
  EXPECT_TRUE(LogHas(log, L"phase unpack: ended after "));
  EXPECT_TRUE(LogHas(log, std::wstring(L"wrote ") + kFolder + L"\\zembraGC.exe ("));
  EXPECT_TRUE(LogHas(log, std::wstring(L"wrote ") + kFolder + L"\\unins000.exe ("));
  EXPECT_TRUE(LogHas(log, L"the installer's signature entry cleared"));
  EXPECT_TRUE(LogHas(log, L"registered for uninstall"));
  EXPECT_TRUE(LogHas(log, L"install ended with code 0"));
  EXPECT_TRUE(LogHas(log, L"exit code 0 (the program ends)"));
  EXPECT_EQ(Count(log, "\r\n"), Count(log, "] ")) << "one stamped line per line";

  // The quiet uninstall: the uninstaller hands over to its copy in the temporary folder,
  // which continues the same log.
  ASSERT_EQ(RunProgram(std::wstring(L"\"") + kFolder + L"\\unins000.exe\" /q \"/log=" + uninstall_log + L"\""), 0);
  const auto start = std::chrono::steady_clock::now();
  while ((KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey) || Count(ReadBytes(uninstall_log), "exit code") < 2) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_FALSE(Exists(kFolder));
  const std::string ulog = ReadBytes(uninstall_log);
  EXPECT_TRUE(LogHas(ulog, L"mode 0 (uninstaller)"));
  EXPECT_TRUE(LogHas(ulog, L"uninstaller relocated"));
  EXPECT_TRUE(LogHas(ulog, L"uninstaller runs from the temporary folder"));
  EXPECT_TRUE(LogHas(ulog, std::wstring(L"deleted ") + kFolder + L"\\zembraGC.exe"));
  EXPECT_TRUE(LogHas(ulog, L"phase delete the installed files: ended after "));
  EXPECT_TRUE(LogHas(ulog, L"removed the uninstall registration"));
  EXPECT_EQ(Count(ulog, "exit code 0"), 2u) << ulog;
  EXPECT_EQ(TempLogs(), logs_before) << "a named log writes nothing in the temporary folder";
}

TEST_F(DeploymentTest, InteractiveRunLogsItsStartAndExit) {
  // The options window is shown and closed by the user before anything is installed.
  const std::wstring log_path = SigningDir() + L"\\interactive.log";
  ::DeleteFileW(log_path.c_str());
  testcommon::ScopedProcess setup =
      testcommon::StartProcess(L"\"" + SigningDir() + L"\\signed.exe\" \"/log=" + log_path + L"\"");
  ASSERT_TRUE(setup);
  HWND window = nullptr;
  for (int i = 0; i < 300 && !window; ++i) {
    ::Sleep(100);
    window = testcommon::FindVisibleWindow(::GetProcessId(setup.get()));
  }
  ASSERT_NE(window, nullptr) << "no window within 30 s";
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD code = 99;
  if (::WaitForSingleObject(setup.get(), 30000) == WAIT_OBJECT_0) ::GetExitCodeProcess(setup.get(), &code);
  else ::TerminateProcess(setup.get(), 99);
  setup.reset();
  EXPECT_EQ(code, 0u);
  const std::string log = ReadBytes(log_path);
  EXPECT_TRUE(LogHas(log, L"mode 1 (installer), channel 30010, quiet 0"));
  EXPECT_TRUE(LogHas(log, L"exit code 0 (the program ends)"));
  EXPECT_EQ(log.find("install folder:"), std::string::npos) << "nothing was installed";
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

TEST_F(DeploymentTest, DamagedPackageLogsItsFailingEntryAndNoSwitchWritesNoLog) {
  // One byte inside the first entry's compressed data of the unsigned installer.
  std::string installer = ReadBytes(SigningDir() + L"\\unsigned.exe");
  gc::MemorySource source(installer);
  const uint32_t block = gc::ReadBlockOffsetField(source);
  size_t archive = 0, length = 0;
  ASSERT_EQ(gc::LocateInstallerArchive(installer, block, &archive, &length), 0);
  const size_t name_length = gc::LoadLe32(installer.data() + archive + 26) & 0xFFFF;
  const size_t extra = gc::LoadLe32(installer.data() + archive + 28) & 0xFFFF;
  const std::string first(installer, archive + 30, name_length);
  const uint32_t compressed = gc::LoadLe32(installer.data() + archive + 18);
  ASSERT_GT(compressed, 64u);
  installer[archive + 30 + name_length + extra + compressed / 2] ^= 0x55;
  const std::wstring damaged = SigningDir() + L"\\damaged.exe";
  ASSERT_TRUE(WriteWholeFile(damaged, installer));

  // Without the switch: the failure code, and no log anywhere.
  const std::set<std::wstring> before = TempLogs();
  EXPECT_EQ(RunProgram(L"\"" + damaged + L"\" /q /D " + kBase), 8);
  EXPECT_EQ(TempLogs(), before);

  // "/log": a new log in the temporary folder that names the entry and the code.
  EXPECT_EQ(RunProgram(L"\"" + damaged + L"\" /q /D " + kBase + L" /log"), 8);
  std::set<std::wstring> after = TempLogs();
  std::wstring made;
  for (const std::wstring& name : after)
    if (!before.count(name)) made = name;
  ASSERT_FALSE(made.empty()) << "no gcsetup-<date>-<time>.log in the temporary folder";
  EXPECT_EQ(made.size(), std::wstring(L"gcsetup-20261216-221000.log").size()) << Utf8(made);
  const std::string log = ReadBytes(GetTempFolder() + made);
  ::DeleteFileW((GetTempFolder() + made).c_str());
  TextPool pool;
  std::wstring entry = ToWide(first.c_str(), pool);
  for (wchar_t& c : entry)
    if (c == L'/') c = L'\\';
  EXPECT_TRUE(LogHas(log, std::wstring(L"FAILED: damaged archive entry for ") + kFolder + L"\\" + entry));
  EXPECT_TRUE(LogHas(log, L"rolling back"));
  EXPECT_TRUE(LogHas(log, L"install ended with code 8"));
  EXPECT_TRUE(LogHas(log, L"exit code 8"));
  EXPECT_FALSE(Exists(kFolder)) << "rolled back";
}

}  // namespace

namespace {

TEST(UninstallDetails, DisplayVersionPrefersTheConfiguredText) {
  struct Case {
    const char* name;
    const char* config;
    std::wstring expected;
  } cases[] = {
      {"configured", R"({"mode":1,"version":"2.5.1"})", L"2.5.1"},
      // This test program has no version resource, so the fallback is empty here; the
      // deployment test sees the setup program's own "1.0.0.8".
      {"absent", R"({"mode":1})", L""},
      {"empty text", R"({"mode":1,"version":""})", L""},
      {"not a text", R"({"mode":1,"version":3})", L""},
  };
  for (const Case& c : cases) {
    JValue config;
    ASSERT_TRUE(ParseJson(c.config, config)) << c.name;
    EXPECT_EQ(gc::DisplayVersionFor(config), c.expected) << c.name;
  }
}

}  // namespace
