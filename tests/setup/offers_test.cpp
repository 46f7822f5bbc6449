// The success window's recommended-software offers against the loopback stand-in service
// (tests/setup/offers_server.py, started by the CTest fixture): the fetch behind the offer
// flag, the registry skip rule and the limit of four, the check boxes, both ways of leaving
// the window, and the signature check that decides whether a downloaded installer starts.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/registry.h"
#include "base/thread.h"
#include "net/server_request.h"
#include "setup/main_wnd.h"
#include "setup/process_wnd.h"
#include "setup/success_wnd.h"
#include "tests/ui/ui_test_support.h"
#include "ui/button.h"
#include "ui/check_box.h"
#include "ui/label.h"

namespace {

constexpr wchar_t kInstalledKey[] = L"Software\\GcOfferTest\\Installed";

// The fixture folder on the host, seen through Wine's Z: drive.
std::string FixturePath(const std::string& name) { return std::string("Z:") + GC_OFFERS_DIR + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(FixturePath("requests.log")));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Request lines logged from index `from` on that contain `part`.
std::vector<std::string> LoggedSince(size_t from, const std::string& part) {
  std::vector<std::string> all = LogLines(), hits;
  for (size_t i = from; i < all.size(); ++i)
    if (all[i].find(part) != std::string::npos) hits.push_back(all[i]);
  return hits;
}

unsigned short Port() { return static_cast<unsigned short>(std::stoi(ReadFile(FixturePath("port")))); }

std::string FileUrl(const std::string& name) {
  return "http://127.0.0.1:" + std::to_string(Port()) + "/files/" + name;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring MarkerPath() {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"gc_offer_installer.ran";
}

// Waits up to `ms` for the test installer's marker; its content (the command line) or "".
std::wstring WaitMarker(int ms) {
  for (int waited = 0; waited <= ms; waited += 100) {
    HANDLE file = ::CreateFileW(MarkerPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      wchar_t text[1024];
      DWORD read = 0;
      const BOOL ok = ::ReadFile(file, text, sizeof(text), &read, nullptr);
      ::CloseHandle(file);
      if (ok && read > 0) return std::wstring(text, read / sizeof(wchar_t));
    }
    ::Sleep(100);
  }
  return L"";
}

// Pumps the window thread's messages for `ms` (offers arrive as posted calls).
void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    uitest::Pump();
    ::Sleep(20);
  }
}

void ClickCentre(HWND host, UIObject* control) {
  const RECT& r = control->GetRect();
  uitest::Click(host, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

struct Placement {
  int x, y, w, h;
  bool operator==(const Placement& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Placement& p) {
  return os << p.x << "," << p.y << "," << p.w << "," << p.h;
}
Placement PlacementOf(const UIObject* control) {
  RECT r = {};
  control->GetPlacement(&r);
  return Placement{r.left, r.top, r.right, r.bottom};
}

// Installed, empty regpath, four acceptable offers (one unticked), and a fifth one.
std::string SevenOfferList() {
  auto offer = [](bool check, const char* title, const std::string& url, long long prefix, const char* regpath) {
    return std::string("{\"check\":") + (check ? "true" : "false") + ",\"title\":\"" + title + "\",\"url\":\"" + url +
           "\",\"prefix\":" + std::to_string(prefix) + ",\"regpath\":\"" + regpath + "\"}";
  };
  const long long hkcu = 2147483649LL, hklm = 2147483650LL;
  return "[" + offer(true, "Installed", FileUrl("unsigned.exe?offer=installed"), hkcu, "Software\\\\GcOfferTest\\\\Installed") +
         "," + offer(true, "RootItself", FileUrl("unsigned.exe?offer=root"), hklm, "") + "," +
         offer(true, "Alpha \xE5\xB7\xA5\xE5\x85\xB7", FileUrl("unsigned.exe?offer=A"), hkcu, "Software\\\\GcOfferTest\\\\Alpha") + "," +
         offer(false, "Bravo", FileUrl("unsigned.exe?offer=B"), hklm, "SOFTWARE\\\\GcOfferTest\\\\Bravo") + "," +
         offer(true, "Charlie", FileUrl("unsigned.exe?offer=C"), hkcu, "Software\\\\GcOfferTest\\\\Charlie") + "," +
         offer(true, "Delta", FileUrl("unsigned.exe?offer=D"), hkcu, "Software\\\\GcOfferTest\\\\Delta") + "," +
         offer(true, "Echo", FileUrl("unsigned.exe?offer=E"), hkcu, "Software\\\\GcOfferTest\\\\Echo") + "]";
}

void WriteList(const std::string& json) {
  std::ofstream out(FixturePath("list.json"), std::ios::binary | std::ios::trunc);
  out << json;
}

class OffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::EnsureWindowClass();
    uitest::TakeQuitCode();
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kInstalledKey), 0);
    WriteList(SevenOfferList());
    ::DeleteFileW(MarkerPath().c_str());
  }
  void TearDown() override {
    uitest::TakeQuitCode();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\GcOfferTest");
    ::DeleteFileW(MarkerPath().c_str());
  }

  // The windows as start-up builds them; `offers` clears the offer suppression first,
  // as the GC_ENABLE_OFFERS build does in the progress window's constructor.
  std::unique_ptr<CHMainWnd> MakeMain(bool offers) {
    auto main = std::make_unique<CHMainWnd>(false);
    main->GetSettings().mode = 1;
    main->GetSettings().base_folder = L"E:\\Apps";
    EXPECT_TRUE(main->GetResource().LoadFromResource(::GetModuleHandleW(nullptr), L"UIR", 129));
    EXPECT_TRUE(main->Create(nullptr, L"Nexsetup", 0x820A0000, 0x00050000, 0, 0, 0, 0, nullptr));
    const gc::ServiceEndpoint service{L"127.0.0.1", Port()};
    main->GetProcessWnd().GetSuccessWnd().SetServiceEndpoints(service, service);
    if (offers) main->GetProcessWnd().SetOfferSuppressed(false);
    main->BuildLayout();
    main->EnableLayered();
    return main;
  }

  // Waits for the fetch and delivers the calls it posted.
  static void AwaitOffers(CHSuccessWnd& success) {
    ASSERT_NE(success.GetFetchThread(), nullptr);
    success.GetFetchThread()->Join();
    uitest::Pump();
  }

  static std::map<std::wstring, UICheckBox*> BoxesByTitle(const CHSuccessWnd& success) {
    std::map<std::wstring, UICheckBox*> boxes;
    for (const auto& offer : success.GetOffers()) boxes[offer.first->GetText()] = offer.first;
    return boxes;
  }
};

TEST_F(OffersTest, ShippedBuildKeepsOffersOff) {
  EXPECT_FALSE(CHSuccessWnd::OffersEnabledInBuild());
  const size_t log_from = LogLines().size();
  auto main = MakeMain(false);
  CHSuccessWnd& success = main->GetProcessWnd().GetSuccessWnd();
  EXPECT_FALSE(success.GetOfferFlag());
  EXPECT_EQ(success.GetFetchThread(), nullptr);
  PumpFor(1500);
  EXPECT_TRUE(success.GetOffers().empty());
  EXPECT_FALSE(success.GetSubTitle()->IsVisible());

  ::SendMessageW(success.GetHwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(uitest::TakeQuitCode(), 0);
  EXPECT_EQ(LoggedSince(log_from, "").size(), 0u) << "no request of any kind reaches the service";
  ::DestroyWindow(main->GetHwnd());
}

TEST_F(OffersTest, FetchSkipsInstalledAndRootAndTakesFourTicksAsListed) {
  const size_t log_from = LogLines().size();
  auto main = MakeMain(true);
  CHSuccessWnd& success = main->GetProcessWnd().GetSuccessWnd();
  ASSERT_TRUE(success.GetOfferFlag());
  AwaitOffers(success);
  ASSERT_EQ(LoggedSince(log_from, "/GetInstallerCfg.php?p=30").size(), 1u);

  struct Case {
    const wchar_t* title;
    bool ticked;
    Placement place;  // added in list order: first to fourth slot
  } cases[] = {{L"Alpha 工具", true, {30, -150, 250, 22}},
               {L"Bravo", false, {-300, -150, 250, 22}},
               {L"Charlie", true, {30, -120, 250, 22}},
               {L"Delta", true, {-300, -120, 250, 22}}};
  auto boxes = BoxesByTitle(success);
  ASSERT_EQ(boxes.size(), 4u) << "Installed, RootItself skipped; Echo never taken";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offer " << static_cast<int>(c.title[0]));
    ASSERT_EQ(boxes.count(c.title), 1u);
    EXPECT_EQ(boxes[c.title]->GetCheck(), c.ticked);
    EXPECT_EQ(PlacementOf(boxes[c.title]), c.place);
  }
  EXPECT_TRUE(success.GetSubTitle()->IsVisible());
  EXPECT_EQ(PlacementOf(success.GetLaunchButton()), (Placement{215, -80, 180, 48}));
  ::DestroyWindow(main->GetHwnd());
}

TEST_F(OffersTest, SystemCloseRunsTickedOffersOnly) {
  auto main = MakeMain(true);
  CHSuccessWnd& success = main->GetProcessWnd().GetSuccessWnd();
  success.SetStatValues(7, 3, 11);
  AwaitOffers(success);
  HWND hwnd = success.GetHwnd();
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  auto boxes = BoxesByTitle(success);
  ASSERT_EQ(boxes.size(), 4u);
  // The user unticks Charlie with the pointer.
  ClickCentre(hwnd, boxes[L"Charlie"]);
  ASSERT_FALSE(boxes[L"Charlie"]->GetCheck());

  const size_t log_from = LogLines().size();
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);  // Alt+F4
  EXPECT_EQ(uitest::TakeQuitCode(), 0);
  EXPECT_TRUE(success.GetOffers().empty());
  EXPECT_FALSE(::IsWindowVisible(hwnd));

  std::vector<std::string> downloads = LoggedSince(log_from, "/files/");
  std::string joined;
  for (const std::string& d : downloads) joined += d + "\n";
  EXPECT_NE(joined.find("offer=A"), std::string::npos) << joined;
  EXPECT_NE(joined.find("offer=D"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("offer=B"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("offer=C"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("offer=E"), std::string::npos) << joined;
  // Unsigned installers: downloaded, never started, reported as not started.
  std::vector<std::string> reports = LoggedSince(log_from, "/clt_v2_set?");
  ASSERT_EQ(reports.size(), 2u);
  for (const std::string& r : reports) EXPECT_NE(r.find("&v=7&l=11&c=3&stat=0"), std::string::npos) << r;
  EXPECT_EQ(WaitMarker(500), L"");
  ::DestroyWindow(main->GetHwnd());
}

TEST_F(OffersTest, CloseButtonDiscardsOffers) {
  auto main = MakeMain(true);
  CHSuccessWnd& success = main->GetProcessWnd().GetSuccessWnd();
  AwaitOffers(success);
  HWND hwnd = success.GetHwnd();
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  ASSERT_EQ(success.GetOffers().size(), 4u);
  ASSERT_NE(success.GetCloseButton(), nullptr);
  ASSERT_EQ(success.GetCloseButton()->GetId(), 1000);

  const size_t log_from = LogLines().size();
  ClickCentre(hwnd, success.GetCloseButton());
  EXPECT_EQ(uitest::TakeQuitCode(), 0);
  EXPECT_TRUE(success.GetOffers().empty());
  EXPECT_TRUE(LoggedSince(log_from, "/files/").empty());
  EXPECT_TRUE(LoggedSince(log_from, "/clt_v2_set?").empty());
  ::DestroyWindow(main->GetHwnd());
}

TEST_F(OffersTest, UnusableListsShowNothing) {
  struct Case {
    const char* name;
    const char* list;  // nullptr: the service answers 404
  } cases[] = {{"not found", nullptr}, {"object", "{\"title\":\"x\"}"}, {"empty array", "[]"}, {"not json", "[{"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.list) WriteList(c.list);
    else ::DeleteFileA(FixturePath("list.json").c_str());
    auto main = MakeMain(true);
    CHSuccessWnd& success = main->GetProcessWnd().GetSuccessWnd();
    AwaitOffers(success);
    EXPECT_TRUE(success.GetOffers().empty());
    EXPECT_FALSE(success.GetSubTitle()->IsVisible());
    ::DestroyWindow(main->GetHwnd());
  }
}

// The test root in the machine-wide root store of the prefix for one test, removed
// afterwards. The store is closed after each change: only then does it reach the registry
// that the chain building reads.
class ScopedTrustedRoot {
 public:
  explicit ScopedTrustedRoot(const std::string& der) {
    cert_ = ::CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                           static_cast<DWORD>(der.size()));
    HCERTSTORE store = OpenRoot();
    if (!cert_ || !store) return;
    added_ = ::CertAddCertificateContextToStore(store, cert_, CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    ::CertCloseStore(store, 0);
  }
  ~ScopedTrustedRoot() {
    if (HCERTSTORE store = added_ ? OpenRoot() : nullptr) {
      if (PCCERT_CONTEXT found = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert_, nullptr))
        ::CertDeleteCertificateFromStore(found);  // frees `found` too
      ::CertCloseStore(store, 0);
    }
    if (cert_) ::CertFreeCertificateContext(cert_);
  }
  bool added() const { return added_; }

 private:
  static HCERTSTORE OpenRoot() {
    return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  }
  PCCERT_CONTEXT cert_ = nullptr;
  bool added_ = false;
};

TEST_F(OffersTest, OnlyValidlySignedInstallerStarts) {
  const std::string der = ReadFile(FixturePath("trusted-root.cer"));
  ASSERT_FALSE(der.empty());
  ScopedTrustedRoot root(der);
  ASSERT_TRUE(root.added());

  auto main = MakeMain(false);
  CHSuccessWnd& success = main->GetProcessWnd().GetSuccessWnd();
  success.SetStatValues(5, 9, 2);
  struct Case {
    const char* file;
    bool started;
  } cases[] = {
      {"unsigned.exe", false},
      {"tampered.exe", false},  // one code byte changed after signing
      {"stranger.exe", false},  // signed below a root the system does not trust
      {"missing.exe", false},   // the download fails (404)
      {"signed.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ::DeleteFileW(MarkerPath().c_str());
    const std::wstring local = Wide(FixturePath("files/" + std::string(c.file)));
    if (std::string(c.file) != "missing.exe") {
      EXPECT_EQ(VerifyFileSignature(local), c.started);
    }

    const size_t log_from = LogLines().size();
    CHThread runner;
    runner.Start([&](CHThread*) { success.RunOffer(Wide(FileUrl(c.file))); });
    runner.WaitPumping();
    EXPECT_FALSE(LoggedSince(log_from, std::string("/files/") + c.file).empty());
    std::vector<std::string> reports = LoggedSince(log_from, "/clt_v2_set?");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(std::string("&v=5&l=2&c=9&stat=") + (c.started ? "1" : "0")), std::string::npos)
        << reports[0];
    const std::wstring ran = WaitMarker(c.started ? 10000 : 1500);
    if (c.started) {
      EXPECT_NE(ran.find(L"Pintora_Temp_"), std::wstring::npos) << "started from its temporary file";
      EXPECT_NE(ran.find(L"/q"), std::wstring::npos);
    } else {
      EXPECT_EQ(ran, L"");
    }
  }
  ::DestroyWindow(main->GetHwnd());
}

}  // namespace
