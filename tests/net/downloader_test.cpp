// CHDownloader against real servers on 127.0.0.1: nginx for well-behaved ranges and a
// scripted server (range_server.py) for redirects, stalls and servers that misbehave.
#include "net/downloader.h"

#include <winsock2.h>
#include <windows.h>
#include <psapi.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/json.h"
#include "base/shell_ops.h"
#include "net/http_agent.h"
#include "tests/net/hostile_meter.h"

namespace {

constexpr int64_t kG = 65536;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Unix paths are what the host programs get; Wine sees the same files under Z:.
std::wstring WinPath(const std::string& unix_path) {
  std::wstring out = L"Z:";
  for (char c : unix_path) out += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return out;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string Bytes(size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

std::string Sha256(const std::string& data) {
  HCRYPTPROV prov = 0;
  HCRYPTHASH hash = 0;
  std::string hex;
  if (CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
      CryptCreateHash(prov, CALG_SHA_256, 0, 0, &hash) &&
      CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()),
                    static_cast<DWORD>(data.size()), 0)) {
    BYTE digest[32];
    DWORD len = sizeof(digest);
    if (CryptGetHashParam(hash, HP_HASHVAL, digest, &len, 0)) {
      static const char kHex[] = "0123456789abcdef";
      for (DWORD i = 0; i < len; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
      }
    }
  }
  if (hash) CryptDestroyHash(hash);
  if (prov) CryptReleaseContext(prov, 0);
  return hex;
}

std::string ReadFileOrEmpty(const std::wstring& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Starts a host program. Wine gives no usable handle for Unix processes, so callers
// wait for the files the program writes instead.
bool Launch(const std::string& command) {
  std::wstring cmd = Wide(command);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  return true;
}

bool WaitFor(const std::wstring& path, bool present, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (Exists(path) == present) return true;
    Sleep(50);
  }
  return Exists(path) == present;
}

// One plain GET, for ending the scripted server.
void Poke(unsigned short port, const char* path) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 0), &wsa);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
    std::string req = std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    send(s, req.data(), static_cast<int>(req.size()), 0);
    char buf[256];
    recv(s, buf, sizeof(buf), 0);
  }
  closesocket(s);
  WSACleanup();
}

unsigned short FreePort() {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 0), &wsa);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  int len = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  WSACleanup();
  return ntohs(a.sin_port);
}

// A fresh scratch folder per test, as a Unix and a Windows path.
struct Scratch {
  std::string unix_dir;
  std::wstring dir;
  explicit Scratch(const std::string& name) {
    unix_dir = Env("GC_BINARY_DIR") + "/scratch/downloader/" + name;
    dir = WinPath(unix_dir);
    DeleteFolderTree(dir);
    CreateFolderTree(dir + L"\\www");
  }
  std::wstring Win(const std::string& rel) const { return WinPath(unix_dir + "/" + rel); }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

// range_server.py, serving scratch/www; its log is one JSON object per request.
class ScriptedServer {
 public:
  explicit ScriptedServer(const Scratch& s) : s_(s) {
    std::string cmd = "/usr/bin/python3 " + Env("GC_SOURCE_DIR") + "/tests/net/range_server.py" +
                      " --root " + s.unix_dir + "/www --log " + s.unix_dir + "/server.log" +
                      " --port-file " + s.unix_dir + "/port --idle 90";
    if (Launch(cmd) && WaitFor(s.Win("port"), true, 15000))
      port_ = static_cast<unsigned short>(std::atoi(ReadFileOrEmpty(s.Win("port")).c_str()));
  }
  ~ScriptedServer() {
    if (port_) Poke(port_, "/quit");
  }
  unsigned short port() const { return port_; }
  std::wstring Url(const std::string& path) const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + Wide(path);
  }
  std::vector<JValue> Log() const {
    std::vector<JValue> out;
    for (const std::string& line : Lines(ReadFileOrEmpty(s_.Win("server.log")))) {
      JValue v;
      if (ParseJson(line.c_str(), v)) out.push_back(v);
    }
    return out;
  }
  // The Range headers of the GET requests in log order.
  std::vector<std::string> Ranges() const {
    std::vector<std::string> out;
    for (const JValue& e : Log())
      if (std::string(e.Get("method").ToText()) == "GET") out.push_back(e.Get("range").ToText());
    return out;
  }
  void ClearLog() const { DeleteFileW(s_.Win("server.log").c_str()); }
  // Connections the server still holds, once they have had a moment to wind down.
  int OpenConnections() const {
    std::string out;
    for (int i = 0; i < 20; ++i) {
      CHttpAgent agent;
      if (!agent.HttpGet(L"127.0.0.1", port_, L"/open", out, nullptr)) return -1;
      if (out == "0") break;
      Sleep(100);
    }
    return std::atoi(out.c_str());
  }

 private:
  const Scratch& s_;
  unsigned short port_ = 0;
};

// nginx on its own port with an access log of method, URI, Range, Referer and status.
class Nginx {
 public:
  explicit Nginx(const Scratch& s) : s_(s), port_(FreePort()) {
    const std::string d = s.unix_dir;
    std::string conf =
        "daemon on; user root; worker_processes 1; pid " + d + "/nginx.pid;\n"
        "error_log " + d + "/error.log;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  log_format ranges '$request_method $uri \"$http_range\" \"$http_referer\" $status';\n"
        "  access_log " + d + "/access.log ranges;\n"
        "  client_body_temp_path " + d + "/tmp; proxy_temp_path " + d + "/tmp;\n"
        "  fastcgi_temp_path " + d + "/tmp; uwsgi_temp_path " + d + "/tmp;\n"
        "  scgi_temp_path " + d + "/tmp;\n"
        "  server { listen 127.0.0.1:" + std::to_string(port_) + "; root " + d + "/www; }\n"
        "}\n";
    WriteWholeFile(s.Win("nginx.conf"), conf);
    if (!Launch("/usr/sbin/nginx -p " + d + " -c " + d + "/nginx.conf") ||
        !WaitFor(s.Win("nginx.pid"), true, 15000))
      port_ = 0;
    Sleep(200);
  }
  ~Nginx() {
    const std::string d = s_.unix_dir;
    Launch("/usr/sbin/nginx -p " + d + " -c " + d + "/nginx.conf -s stop");
    WaitFor(s_.Win("nginx.pid"), false, 10000);
  }
  unsigned short port() const { return port_; }
  std::wstring Url(const std::string& path) const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + Wide(path);
  }
  // Range headers of the GET lines, in log order, from line `from` of the access log on.
  std::vector<std::string> Ranges(size_t from = 0) const {
    std::vector<std::string> out;
    std::vector<std::string> lines = Lines(ReadFileOrEmpty(s_.Win("access.log")));
    for (size_t i = from; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.compare(0, 4, "GET ") != 0) continue;
      size_t q = line.find('"');
      out.push_back(line.substr(q + 1, line.find('"', q + 1) - q - 1));
    }
    return out;
  }

 private:
  const Scratch& s_;
  unsigned short port_;
};

// Records the status events of a run.
struct Events {
  std::mutex lock;
  std::vector<int> seen;
  int refuse_start = 0;
  static int Callback(int event, CHDownloader*, void* user) {
    Events* self = static_cast<Events*>(user);
    std::lock_guard<std::mutex> hold(self->lock);
    self->seen.push_back(event);
    return event == kDownloadAboutToProbe && self->refuse_start ? 0 : 1;
  }
  std::vector<int> Outcomes() {  // everything but the once-a-second progress events
    std::lock_guard<std::mutex> hold(lock);
    std::vector<int> out;
    for (int e : seen)
      if (e != kDownloadProgress) out.push_back(e);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    seen.clear();
  }
};

void Prepare(CHDownloader& d, const std::wstring& url, const std::wstring& target, Events* events) {
  d.url = url;
  d.real_url = url;
  d.target_path = target;
  d.status_callback = &Events::Callback;
  d.status_user = events;
}

void RunToEnd(CHDownloader& d) {
  d.StartDownload();
  d.WaitDownload();
}

// True when every byte of `data` is either the source's byte at that offset or still 0:
// nothing from a wrong response landed anywhere.
bool OnlySourceBytes(const std::string& data, const std::string& source) {
  for (size_t i = 0; i < data.size(); ++i)
    if (data[i] != 0 && (i >= source.size() || data[i] != source[i])) return false;
  return true;
}

std::vector<std::string> FirstRanges(const std::vector<std::pair<int64_t, int64_t>>& units) {
  std::vector<std::string> out;
  for (const auto& u : units)
    out.push_back("bytes=" + std::to_string(u.first) + "-" + std::to_string(u.second - 1));
  return out;
}

std::vector<std::pair<int64_t, int64_t>> Bounds(const CHDownloader& d) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& u : d.Units()) out.push_back({u.begin, u.end});
  return out;
}

TEST(Downloader, GranularityIsTheSystemAllocationGranularity) {
  CHDownloader d;
  ASSERT_EQ(d.granularity(), kG);  // the sizes below assume it
}

// nginx: the unit cut for sizes around five granularities, the exact Range of each unit,
// and the finished file's SHA-256.
TEST(Downloader, CutsAndFetchesFromNginx) {
  struct Case {
    const char* name;
    int64_t size;
    std::vector<std::pair<int64_t, int64_t>> units;
  } cases[] = {
      {"below five granularities", 5 * kG - 1, {{0, 5 * kG - 1}}},
      {"five granularities", 5 * kG,
       {{0, kG}, {kG, 2 * kG}, {2 * kG, 3 * kG}, {3 * kG, 4 * kG}, {4 * kG, 5 * kG}}},
      {"five granularities and a byte", 5 * kG + 1,
       {{0, kG}, {kG, 2 * kG}, {2 * kG, 3 * kG}, {3 * kG, 4 * kG}, {4 * kG, 5 * kG + 1}}},
      {"1,000,000 bytes", 1000000,
       {{0, 196608}, {196608, 393216}, {393216, 589824}, {589824, 786432}, {786432, 1000000}}},
  };
  Scratch s("nginx");
  Nginx nginx(s);
  ASSERT_NE(nginx.port(), 0) << "nginx did not start";
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "f" + std::to_string(seed) + ".bin";
    const std::string source = Bytes(static_cast<size_t>(c.size), seed++);
    ASSERT_TRUE(WriteWholeFile(s.Win("www/" + name), source));
    const size_t log_start = Lines(ReadFileOrEmpty(s.Win("access.log"))).size();

    Events events;
    CHDownloader d;
    Prepare(d, nginx.Url("/" + name), s.Win(name + ".out"), &events);
    RunToEnd(d);
    EXPECT_EQ(events.Outcomes(), (std::vector<int>{kDownloadAboutToProbe, kDownloadFinished}));
    EXPECT_EQ(d.ErrorCode(), kDownloadOk);
    EXPECT_EQ(Bounds(d), c.units);
    std::vector<std::string> ranges = nginx.Ranges(log_start);
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::string> expected = FirstRanges(c.units);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ranges, expected);
    EXPECT_EQ(Sha256(ReadFileOrEmpty(s.Win(name + ".out"))), Sha256(source));
    EXPECT_FALSE(Exists(s.Win(name + ".out.itd")));
    EXPECT_FALSE(Exists(s.Win(name + ".out.itd.cfg")));
  }
}

// Scripted server fixture: one source file of 1,000,000 bytes in www/a.bin.
class DownloaderScripted : public ::testing::Test {
 protected:
  DownloaderScripted()
      : scratch_(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        source_(Bytes(1000000, 7)) {
    WriteWholeFile(scratch_.Win("www/a.bin"), source_);
    server_.reset(new ScriptedServer(scratch_));
  }
  void SetUp() override { ASSERT_NE(server_->port(), 0) << "range_server.py did not start"; }
  std::wstring Target() const { return scratch_.Win("a.out"); }

  Scratch scratch_;
  std::string source_;
  std::unique_ptr<ScriptedServer> server_;
  Events events_;
};

// A mid-range close is retried from the unit's cursor: the second request of the unit
// from 196,608 with 65,536 bytes written asks for bytes=262144-393215.
TEST_F(DownloaderScripted, RetryAfterMidRangeCloseContinuesAtTheCursor) {
  nettest::HostileCase meter("download: /cutonce (first try of each range cut)");
  CHDownloader d;
  Prepare(d, server_->Url("/cutonce/a.bin"), Target(), &events_);
  RunToEnd(d);
  EXPECT_EQ(d.ErrorCode(), kDownloadOk);
  std::vector<std::string> ranges = server_->Ranges();
  EXPECT_NE(std::find(ranges.begin(), ranges.end(), "bytes=196608-393215"), ranges.end());
  EXPECT_NE(std::find(ranges.begin(), ranges.end(), "bytes=262144-393215"), ranges.end());
  EXPECT_EQ(Sha256(ReadFileOrEmpty(Target())), Sha256(source_));
}

TEST_F(DownloaderScripted, RedirectedProbeGivesWorkersTheNewLocationAndReferrer) {
  struct Case {
    const char* name;
    std::string start_path;
    bool via_exempt_host;  // the URL names a host under the exempt suffix
    std::string referrer;  // expected on the GETs; "" for none
  } cases[] = {
      {"absolute location", "/redirect/a.bin", false, "/redirect/a.bin"},
      {"two hops, relative", "/redirect2/a.bin", false, "/redirect/a.bin"},
      {"exempt referrer", "/redirect/a.bin", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->ClearLog();
    DeleteFileW(Target().c_str());
    const std::wstring port = std::to_wstring(server_->port());
    std::wstring start = c.via_exempt_host ? L"http://dl.pintoragame.com:" + port + Wide(c.start_path)
                                           : server_->Url(c.start_path);
    CHDownloader d;
    Prepare(d, start, Target(), &events_);
    // Sends the exempt host's requests to the local server; the Host header keeps the name.
    d.request_hook = [](const std::wstring& host, const std::wstring&,
                        std::map<std::wstring, std::wstring>&, CHDownloader*, void*,
                        std::wstring& connect_host) {
      if (host == L"dl.pintoragame.com") connect_host = L"127.0.0.1";
    };
    RunToEnd(d);
    EXPECT_EQ(d.ErrorCode(), kDownloadOk);
    EXPECT_EQ(d.real_url, server_->Url("/plain/a.bin"));
    std::vector<JValue> log = server_->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_STREQ(log[0].Get("method").ToText(), "HEAD");
    if (c.via_exempt_host) {
      EXPECT_STREQ(log[0].Get("host").ToText(), "dl.pintoragame.com");
    }
    int gets = 0;
    for (const JValue& e : log) {
      if (std::string(e.Get("method").ToText()) != "GET") continue;
      ++gets;
      EXPECT_STREQ(e.Get("path").ToText(), "/plain/a.bin");
      std::string expected_referrer;
      if (!c.referrer.empty())
        expected_referrer = "http://127.0.0.1:" + std::to_string(server_->port()) + c.referrer;
      EXPECT_EQ(e.Get("referer").ToText(), expected_referrer);
    }
    EXPECT_EQ(gets, 5);
    EXPECT_EQ(Sha256(ReadFileOrEmpty(Target())), Sha256(source_));
  }
}

TEST_F(DownloaderScripted, ProbeWithoutUsableLengthFailsWithoutDataFile) {
  for (const char* path : {"/nolength/a.bin", "/zerolength/a.bin", "/plain/missing.bin"}) {
    SCOPED_TRACE(path);
    events_.Clear();
    CHDownloader d;
    Prepare(d, server_->Url(path), Target(), &events_);
    RunToEnd(d);
    EXPECT_EQ(d.ErrorCode(), kDownloadProbeFailed);
    EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadAboutToProbe, kDownloadEnded}));
    EXPECT_FALSE(Exists(Target() + L".itd"));
    EXPECT_FALSE(Exists(Target() + L".itd.cfg"));
    EXPECT_FALSE(Exists(Target()));
  }
}

TEST_F(DownloaderScripted, RedirectLoopEndsAfterTenHops) {
  CHDownloader d;
  Prepare(d, server_->Url("/loop/a.bin"), Target(), &events_);
  RunToEnd(d);
  EXPECT_EQ(d.ErrorCode(), kDownloadProbeFailed);
  EXPECT_EQ(server_->Log().size(), 11u);  // the first HEAD and ten redirected ones
  EXPECT_FALSE(Exists(Target() + L".itd"));
}

TEST_F(DownloaderScripted, ExistingTargetFinishesWithoutAnyRequest) {
  ASSERT_TRUE(WriteWholeFile(Target(), "already here"));
  CHDownloader d;
  Prepare(d, server_->Url("/plain/a.bin"), Target(), &events_);
  RunToEnd(d);
  EXPECT_EQ(d.ErrorCode(), kDownloadOk);
  EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadFinished}));
  EXPECT_TRUE(server_->Log().empty());
  EXPECT_EQ(ReadFileOrEmpty(Target()), "already here");
}

// A server that sends one byte every two seconds: every attempt is dropped as stalled and
// the run gives up by itself (error 4, event 2) within a bound, holding no more memory
// than a normal run.
TEST_F(DownloaderScripted, DrippingServerEndsTheRunInBoundedTime) {
  PROCESS_MEMORY_COUNTERS before{};
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &before, sizeof before);
  CHDownloader d;
  Prepare(d, server_->Url("/drip/a.bin"), Target(), &events_);
  const auto start = std::chrono::steady_clock::now();
  RunToEnd(d);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ drip ] ended after %.1f s with %lld bytes\n", seconds, static_cast<long long>(d.BytesDone()));
  EXPECT_EQ(d.ErrorCode(), kDownloadGaveUp);
  EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadAboutToProbe, kDownloadEnded}));
  // Two 20 s windows of stalls, and the agents' waits: far below the unit deadlines.
  EXPECT_GT(seconds, 19.0);
  EXPECT_LT(seconds, 90.0);
  EXPECT_FALSE(Exists(Target()));
  PROCESS_MEMORY_COUNTERS after{};
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &after, sizeof after);
  EXPECT_LT(after.PagefileUsage, before.PagefileUsage + 32u * 1024 * 1024);
}

// A finished download whose final move failed is not reported finished on the next run
// until the file really is at the target.
TEST_F(DownloaderScripted, CompleteUnitsWithoutTheTargetAreNeverReportedFinished) {
  // Held without delete sharing, the data file cannot be renamed to the target.
  ASSERT_TRUE(WriteWholeFile(Target() + L".itd", ""));
  HANDLE holder = ::CreateFileW((Target() + L".itd").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  CHDownloader d;
  Prepare(d, server_->Url("/plain/a.bin"), Target(), &events_);
  RunToEnd(d);
  EXPECT_EQ(d.ErrorCode(), kDownloadFileFailed);
  ASSERT_EQ(d.BytesDone(), static_cast<int64_t>(source_.size())) << "every unit complete";

  events_.Clear();
  RunToEnd(d);  // the move fails again
  EXPECT_EQ(d.ErrorCode(), kDownloadFileFailed);
  EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadEnded}));
  EXPECT_FALSE(Exists(Target()));

  ::CloseHandle(holder);
  events_.Clear();
  RunToEnd(d);
  EXPECT_EQ(d.ErrorCode(), kDownloadOk);
  EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadFinished}));
  EXPECT_EQ(Sha256(ReadFileOrEmpty(Target())), Sha256(source_));
  EXPECT_FALSE(Exists(Target() + L".itd.cfg"));
}

TEST_F(DownloaderScripted, RefusedStartEndsWithErrorFour) {
  events_.refuse_start = 1;
  CHDownloader d;
  Prepare(d, server_->Url("/plain/a.bin"), Target(), &events_);
  RunToEnd(d);
  EXPECT_EQ(d.ErrorCode(), kDownloadGaveUp);
  EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadAboutToProbe, kDownloadEnded}));
  EXPECT_TRUE(server_->Log().empty());
}

// Each range stalls after two granularities and 100 bytes; destroying the downloader
// closes the connections, and the state file's cursors are the whole pieces written.
TEST_F(DownloaderScripted, DestructionMidTransferKeepsDataAndState) {
  nettest::HostileCase meter("download: /stall (ranges stall), destroyed");
  const int64_t stall = 2 * kG + 100;
  auto d = std::make_unique<CHDownloader>();
  Prepare(*d, server_->Url("/stall/a.bin?at=" + std::to_string(stall)), Target(), &events_);
  d->StartDownload();
  for (int i = 0; i < 200 && d->BytesDone() < 5 * 2 * kG; ++i) Sleep(50);
  ASSERT_EQ(d->BytesDone(), 5 * 2 * kG);
  DWORD start = GetTickCount();
  d.reset();
  EXPECT_LT(GetTickCount() - start, 10000u) << "closing the agents should end the receives";
  std::vector<int> outcomes = events_.Outcomes();
  EXPECT_EQ(outcomes, (std::vector<int>{kDownloadAboutToProbe, kDownloadEnded}));
  EXPECT_FALSE(Exists(Target()));
  std::string data = ReadFileOrEmpty(Target() + L".itd");
  ASSERT_EQ(data.size(), source_.size());
  JValue state;
  ASSERT_TRUE(ParseJson(ReadFileOrEmpty(Target() + L".itd.cfg").c_str(), state));
  EXPECT_EQ(state.Get("filesize").ToInt64(), 1000000);
  EXPECT_EQ(state.Get("url").ToText(), "http://127.0.0.1:" + std::to_string(server_->port()) +
                                           "/stall/a.bin?at=" + std::to_string(stall));
  const JValue& units = state.Get("unit");
  ASSERT_EQ(units.Size(), 5);
  for (int i = 0; i < 5; ++i) {
    const int64_t begin = units.Get(i).Get("begin").ToInt64();
    const int64_t cursor = units.Get(i).Get("cursor").ToInt64();
    EXPECT_EQ(cursor, 2 * kG) << "unit " << i;
    EXPECT_EQ(data.compare(begin, cursor, source_, begin, cursor), 0) << "unit " << i;
  }
  EXPECT_TRUE(OnlySourceBytes(data, source_));
}

// A probe the server never answers: destruction closes its connection at once.
TEST_F(DownloaderScripted, DestructionDuringTheProbeEndsAtOnce) {
  nettest::HostileCase meter("download: /headstall (probe unanswered), destroyed");
  auto d = std::make_unique<CHDownloader>();
  Prepare(*d, server_->Url("/headstall/a.bin"), Target(), &events_);
  d->StartDownload();
  for (int i = 0; i < 100 && server_->Log().empty(); ++i) Sleep(50);
  ASSERT_EQ(server_->Log().size(), 1u);
  DWORD start = GetTickCount();
  d.reset();
  EXPECT_LT(GetTickCount() - start, 3000u);
  EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadAboutToProbe, kDownloadEnded}));
  EXPECT_FALSE(Exists(Target() + L".itd"));
}

// Every unit request fails on an endless header block while the server keeps sending:
// each connection is closed when its request fails, none waits for the destruction.
TEST_F(DownloaderScripted, FailedUnitConnectionsAreClosedWhenTheyFail) {
  nettest::HostileCase meter("download: /headerflood (endless header)");
  CHDownloader d;
  Prepare(d, server_->Url("/headerflood/a.bin"), Target(), &events_);
  RunToEnd(d);
  EXPECT_EQ(d.ErrorCode(), kDownloadGaveUp);
  EXPECT_EQ(server_->OpenConnections(), 0);
}

// A unit the server refuses makes the run give up (bounded passes); once the server
// recovers, the same downloader fetches only that unit.
TEST_F(DownloaderScripted, SecondRunAfterGivingUpFetchesOnlyUnfinishedUnits) {
  CHDownloader d;
  Prepare(d, server_->Url("/fail500/a.bin?at=393216"), Target(), &events_);
  RunToEnd(d);
  EXPECT_EQ(d.ErrorCode(), kDownloadGaveUp);
  EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadAboutToProbe, kDownloadEnded}));
  EXPECT_LE(d.passes(), 1 + 5);
  EXPECT_FALSE(Exists(Target()));
  EXPECT_TRUE(Exists(Target() + L".itd"));
  EXPECT_TRUE(OnlySourceBytes(ReadFileOrEmpty(Target() + L".itd"), source_));

  WriteWholeFile(scratch_.Win("www/healed"), "");
  server_->ClearLog();
  events_.Clear();
  RunToEnd(d);
  EXPECT_EQ(d.ErrorCode(), kDownloadOk);
  EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadAboutToProbe, kDownloadFinished}));
  EXPECT_EQ(server_->Ranges(), (std::vector<std::string>{"bytes=393216-589823"}));
  EXPECT_EQ(Sha256(ReadFileOrEmpty(Target())), Sha256(source_));
  EXPECT_FALSE(Exists(Target() + L".itd.cfg"));
}

// The state in memory still matches the server, but the data file behind it is gone
// or cut: the next run fetches every unit from its beginning again.
TEST_F(DownloaderScripted, SecondRunRefetchesAllUnitsWhenTheDataFileIsGoneOrShort) {
  for (bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "data file deleted" : "data file truncated");
    nettest::HostileCase meter(remove ? "download: .itd deleted between runs (2 runs)"
                                      : "download: .itd truncated between runs (2 runs)");
    DeleteFileW(scratch_.Win("www/healed").c_str());
    DeleteFileW((Target() + L".itd").c_str());
    CHDownloader d;
    Prepare(d, server_->Url("/fail500/a.bin?at=393216"), Target(), &events_);
    RunToEnd(d);
    ASSERT_EQ(d.ErrorCode(), kDownloadGaveUp);
    if (remove) {
      ASSERT_TRUE(DeleteFileW((Target() + L".itd").c_str()));
    } else {
      std::string data = ReadFileOrEmpty(Target() + L".itd");
      ASSERT_TRUE(WriteWholeFile(Target() + L".itd", data.substr(0, 300000)));
    }
    WriteWholeFile(scratch_.Win("www/healed"), "");
    server_->ClearLog();
    RunToEnd(d);
    EXPECT_EQ(d.ErrorCode(), kDownloadOk);
    std::vector<std::string> ranges = server_->Ranges();
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::string> expected = FirstRanges({{0, 196608}, {196608, 393216},
                                                     {393216, 589824}, {589824, 786432},
                                                     {786432, 1000000}});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ranges, expected);
    EXPECT_EQ(Sha256(ReadFileOrEmpty(Target())), Sha256(source_));
    DeleteFileW(Target().c_str());
  }
}

// The file changes on the server (same size, same Last-Modified, new ETag): between two
// runs of one downloader, and after two of the five units were fetched. The result is
// the new version whole, never pieces of both.
TEST_F(DownloaderScripted, FileReplacedOnTheServerIsFetchedAnew) {
  const std::string next = Bytes(source_.size(), 8);
  {
    SCOPED_TRACE("between runs");
    nettest::HostileCase meter("download: file replaced between runs (2 runs)");
    CHDownloader d;
    Prepare(d, server_->Url("/fail500/a.bin?at=393216&etag=1"), Target(), &events_);
    RunToEnd(d);
    ASSERT_EQ(d.ErrorCode(), kDownloadGaveUp);
    ASSERT_TRUE(WriteWholeFile(scratch_.Win("www/a.bin"), next));
    WriteWholeFile(scratch_.Win("www/healed"), "");
    RunToEnd(d);
    EXPECT_EQ(d.ErrorCode(), kDownloadOk);
    EXPECT_EQ(Sha256(ReadFileOrEmpty(Target())), Sha256(next));
  }
  DeleteFileW(Target().c_str());
  DeleteFileW((Target() + L".itd").c_str());
  ASSERT_TRUE(WriteWholeFile(scratch_.Win("www/a.bin"), source_));
  ASSERT_TRUE(WriteWholeFile(scratch_.Win("www/a.bin.next"), next));
  server_->ClearLog();
  {
    SCOPED_TRACE("during a run");
    nettest::HostileCase meter("download: file replaced during a run");
    CHDownloader d;
    Prepare(d, server_->Url("/plain/a.bin?etag=1&swapafter=2"), Target(), &events_);
    RunToEnd(d);
    EXPECT_EQ(d.ErrorCode(), kDownloadOk);
    EXPECT_EQ(Sha256(ReadFileOrEmpty(Target())), Sha256(next));
    int if_range = 0;
    for (const JValue& e : server_->Log())
      if (std::string(e.Get("method").ToText()) == "GET" && *e.Get("if_range").ToText()) ++if_range;
    EXPECT_GE(if_range, 5);
  }
}

DWORD WINAPI CloseLater(void* agent) {
  Sleep(300);
  static_cast<CHttpAgent*>(agent)->Close();
  return 0;
}

// The agent under the workers: an agent on a range that stalls after 300,000 bytes.
class AgentOnStall : public DownloaderScripted {
 protected:
  void Open(CHttpAgent& agent) {
    agent.SetTimeout(5);
    ASSERT_TRUE(agent.OpenRequest("127.0.0.1", server_->port(), "GET", "/stall/a.bin?at=300000",
                                  "HTTP/1.1"));
    agent.AddHeader("Range", "bytes=0-999999");
    ASSERT_TRUE(agent.SendRequest());
    ASSERT_EQ(agent.GetStatusCode(), 206);
  }
  // Reads 16 KiB pieces until `total` bytes or a failed read; checks them against the source.
  int64_t ReadPieces(CHttpAgent& agent, int64_t total) {
    char piece[16384];
    while (received_ < total) {
      const int n = agent.Read(piece, sizeof(piece));
      if (n <= 0) break;
      EXPECT_EQ(source_.compare(static_cast<size_t>(received_), n, piece, n), 0) << received_;
      received_ += n;
    }
    return received_;
  }
  int64_t received_ = 0;
};

// One socket receive fills the agent's store with more than one piece: what it holds is
// handed out piece by piece after the connection is gone.
TEST_F(AgentOnStall, OneReceiveServesSeveralPieces) {
  CHttpAgent agent;
  Open(agent);
  Sleep(300);  // the 300,000 bytes wait in the socket
  ASSERT_GT(ReadPieces(agent, 16384), 16384 - 1);
  const int64_t before_close = received_;
  agent.Close();
  ReadPieces(agent, 300000);
  EXPECT_GE(received_ - before_close, 3 * 16384) << "served from memory after the close";
  char piece[16384];
  EXPECT_EQ(agent.Read(piece, sizeof(piece)), -1);  // nothing left, and no socket
}

// Close from another thread wakes the owner's wait at once but leaves the handle open, so
// its value cannot go to a new socket while the owner still uses it; the owner's Close
// then closes it.
TEST_F(AgentOnStall, CloseFromAnotherThreadOnlyShutsDown) {
  CHttpAgent agent;
  Open(agent);
  const SOCKET handle = agent.NativeSocket();
  ASSERT_NE(handle, INVALID_SOCKET);
  auto is_socket = [](SOCKET s) {
    int type = 0;
    int size = sizeof(type);
    return getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
  };
  EXPECT_EQ(ReadPieces(agent, 300000), 300000);  // the rest never comes
  HANDLE closer = CreateThread(nullptr, 0, &CloseLater, &agent, 0, nullptr);
  ASSERT_NE(closer, nullptr);
  const DWORD start = GetTickCount();
  char piece[16384];
  EXPECT_LE(agent.Read(piece, sizeof(piece)), 0);
  EXPECT_LT(GetTickCount() - start, 2000u) << "the wait should end with the shutdown, not the time-out";
  WaitForSingleObject(closer, INFINITE);
  CloseHandle(closer);
  EXPECT_TRUE(is_socket(handle)) << "only the owner closes the handle";
  EXPECT_EQ(agent.NativeSocket(), handle);
  EXPECT_LE(agent.Read(piece, sizeof(piece)), 0);  // and it stays unusable
  agent.Close();
  EXPECT_EQ(agent.NativeSocket(), INVALID_SOCKET);
  EXPECT_FALSE(is_socket(handle));
}

// Servers that misbehave: either the file is finished and identical, or the run gives
// up and the data file holds nothing but source bytes at their own offsets.
TEST_F(DownloaderScripted, MisbehavingServersNeverCorruptTheFile) {
  struct Case {
    const char* path;
    int error;
  } cases[] = {
      {"/headlong/a.bin", kDownloadGaveUp},   // announces more than it has
      {"/headshort/a.bin", kDownloadGaveUp},  // announces less than it has
      {"/bodyshort/a.bin", kDownloadGaveUp},  // every range closes halfway
      {"/bodylong/a.bin", kDownloadOk},       // junk after every range
      {"/fail416/a.bin?at=589824", kDownloadGaveUp},
      {"/norange/a.bin", kDownloadOk},        // whole-file 200 to every ranged request
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    nettest::HostileCase meter(std::string("download: ") + c.path);
    events_.Clear();
    DeleteFileW(Target().c_str());
    DeleteFileW((Target() + L".itd").c_str());
    CHDownloader d;
    Prepare(d, server_->Url(c.path), Target(), &events_);
    RunToEnd(d);
    EXPECT_EQ(d.ErrorCode(), c.error);
    if (c.error == kDownloadOk) {
      EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadAboutToProbe, kDownloadFinished}));
      EXPECT_EQ(Sha256(ReadFileOrEmpty(Target())), Sha256(source_));
    } else {
      EXPECT_EQ(events_.Outcomes(), (std::vector<int>{kDownloadAboutToProbe, kDownloadEnded}));
      EXPECT_FALSE(Exists(Target()));
      EXPECT_TRUE(OnlySourceBytes(ReadFileOrEmpty(Target() + L".itd"), source_));
    }
  }
}

}  // namespace
