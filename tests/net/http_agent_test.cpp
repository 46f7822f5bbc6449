// The HTTP agent, server requests and statistics against loopback servers
// (the test service, its proxy-mode twin and nginx) started by the fixture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "net/http_agent.h"
#include "net/machine_id.h"
#include "net/server_request.h"
#include "net/usage_stats.h"
#include "tests/net/hostile_meter.h"

namespace {

// Builds the folder in which the fixture's servers leave their port and log files. The tests are
// Windows programs run under Wine, whose drive Z: maps the Unix root, so a GC_BINARY_DIR of /b
// becomes Z:/b/net-servers/.
std::string ServersDir() {
  const char* build = std::getenv("GC_BINARY_DIR");
  return std::string("Z:") + (build ? build : "") + "/net-servers/";
}

// Gives 0 when the port file is missing or holds no number, because a failed extraction leaves 0
// in port. SetUp treats that 0 as a server that was not started.
unsigned short PortOf(const char* name) {
  std::ifstream in(ServersDir() + name);
  int port = 0;
  in >> port;
  return static_cast<unsigned short>(port);
}

// Reads the whole log afresh, so a call made after a request also sees the lines added since the
// last call. Lines that don't parse as JSON are dropped without an error, so the result can be
// shorter than the file.
std::vector<JValue> LogLines(const char* name) {
  std::ifstream in(ServersDir() + name);
  std::vector<JValue> lines;
  std::string line;
  while (std::getline(in, line)) {
    JValue value;
    if (ParseJson(line.c_str(), value)) lines.push_back(value);
  }
  return lines;
}

// Gives the request head of the last log record, or an empty text for an empty log. It belongs to
// the caller's own request as long as nothing else talks to the same server in between, so tests
// sharing these servers must not run at the same time.
std::string LastHead(const char* log) {
  std::vector<JValue> lines = LogLines(log);
  return lines.empty() ? std::string() : lines.back().Get("head").ToText();
}

class Agent : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp makes gtest skip the test body, so a missing server shows up here as
  // a port of 0 rather than as a row of connection errors later.
  void SetUp() override {
    port_ = PortOf("server.port");
    proxy_port_ = PortOf("proxy.port");
    nginx_port_ = PortOf("nginx.port");
    ASSERT_NE(port_, 0);
    ASSERT_NE(proxy_port_, 0);
    ASSERT_NE(nginx_port_, 0);
  }
  unsigned short port_ = 0, proxy_port_ = 0, nginx_port_ = 0;
};

// Uses the steady clock, so a change of the system time during a test can't upset the time bounds.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(Agent, HttpGetSendsItsHeadersInNameOrder) {
  CHttpAgent agent;
  std::string out;
  HttpExtraHeaders extra = {{L"X-Extra", L"1"}, {L"Range", L"bytes=0-"}};
  ASSERT_TRUE(agent.HttpGet(L"127.0.0.1", port_, L"/echo", out, &extra));
  // The /echo path answers with the request as it arrived, so this compares the full text sent.
  // X-Extra was given before Range but comes out last, after the agent's own User-Agent.
  EXPECT_EQ(out,
            "GET /echo HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\nRange: bytes=0-\r\n"
            "User-Agent: CHttpAgent\r\nX-Extra: 1\r\n\r\n");
}

TEST_F(Agent, HandDrivenRequestSortsAndReplacesHeaders) {
  CHttpAgent agent;
  ASSERT_TRUE(agent.OpenRequest("127.0.0.1", port_, "GET", "/echo", "HTTP/1.1"));
  agent.AddHeader("User-Agent", "first");
  agent.AddHeader(L"Host", L"h");
  agent.AddHeader("Accept", "a");
  agent.AddHeader("User-Agent", "last");
  // Wide arguments are formatted and then sent as narrow text: 7 and w give the 7-w seen in the
  // echo below.
  EXPECT_TRUE(agent.AddHeaderFormat(L"X-Num", L"%d-%s", 7, L"w"));
  // An empty name or an empty format is refused and adds nothing, which the echo confirms: it has
  // no X line.
  EXPECT_FALSE(agent.AddHeaderFormat("", "%d", 1));
  EXPECT_FALSE(agent.AddHeaderFormat("X", ""));
  // SendRequest also reads the response headers, so the status is available at once and the
  // separate ReceiveHeaders below has nothing left to do.
  ASSERT_TRUE(agent.SendRequest());
  EXPECT_EQ(agent.GetStatusCode(), 200);
  EXPECT_FALSE(agent.ReceiveHeaders());  // already read since the reset
  std::string body;
  ASSERT_TRUE(agent.ReceiveBody(body));
  EXPECT_EQ(body,
            "GET /echo HTTP/1.1\r\nAccept: a\r\nHost: h\r\nUser-Agent: last\r\nX-Num: 7-w\r\n\r\n");
  std::string raw;
  EXPECT_TRUE(agent.GetRawHeaders(raw));
  EXPECT_EQ(raw.compare(0, 17, "HTTP/1.1 200 OK\r\n"), 0);
  // The raw block keeps the blank line that ends the headers, so it closes with two line ends.
  EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");
  EXPECT_FALSE(agent.OpenRequest("127.0.0.1", port_, "GET", "", "HTTP/1.1"));
  EXPECT_FALSE(agent.OpenRequest(static_cast<const char*>(nullptr), port_, "GET", "/", "HTTP/1.1"));
}

TEST_F(Agent, ProxyRequestLineAndCredentials) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    bool ok;
    // The lines expected after the sorted headers. They follow User-Agent instead of being sorted
    // among the others, and the domain given to SetProxy does not appear in them.
    const char* proxy_lines;
  };
  const Case cases[] = {
      {"right credentials", "alice", "s3cret", true,
       "Proxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n"},
      {"wrong password", "alice", "nope", false,
       "Proxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic YWxpY2U6bm9wZQ==\r\n"},
      {"empty password sends no auth line", "alice", "", false, "Proxy-Connection: Keep-Alive\r\n"},
  };
  for (const Case& c : cases) {
    CHttpAgent agent;
    agent.SetProxy("127.0.0.1", proxy_port_, c.user, c.password, "dom", false);
    // A new agent and output for each case, so credentials or a body from the case before can't
    // carry over.
    std::string out;
    EXPECT_EQ(agent.HttpGet(L"origin.test", 8080, L"/hello?x=1", out, nullptr), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(out, "hello");
    }
    // Checked in the proxy's log and not in a reply body, so that the refused case can be compared
    // too. Through a proxy the request line holds the absolute URL with the port, while Host stays
    // without it.
    EXPECT_EQ(LastHead("proxy-requests.log"),
              std::string("GET http://origin.test:8080/hello?x=1 HTTP/1.1\r\nAccept: */*\r\n"
                          "Host: origin.test\r\nUser-Agent: CHttpAgent\r\n") +
                  c.proxy_lines + "\r\n")
        << c.name;
  }
}

TEST_F(Agent, RawRequestRewrittenForProxy) {
  CHttpAgent agent;
  agent.SetProxy("127.0.0.1", proxy_port_, "alice", "s3cret", "", false);
  std::string request = "GET /hello HTTP/1.1\r\nHost: origin.test\r\n\r\n";
  // SendRawRequest rewrites the caller's string in place. The URL takes its host from the Host
  // line and its port from the argument, hence origin.test:81 and no trace of ignored.test. The
  // proxy lines go directly after the request line.
  ASSERT_TRUE(agent.SendRawRequest(L"ignored.test", 81, request));
  EXPECT_EQ(request,
            "GET http://origin.test:81/hello HTTP/1.1\r\nProxy-Connection: Keep-Alive\r\n"
            "Proxy-Authorization: Basic YWxpY2U6czNjcmV0\r\nHost: origin.test\r\n\r\n");
  // Unlike SendRequest, the raw call leaves the response unread, so the headers have to be
  // received before the body.
  ASSERT_TRUE(agent.ReceiveHeaders());
  std::string body;
  EXPECT_TRUE(agent.ReceiveBody(body));
  EXPECT_EQ(body, "hello");

  CHttpAgent direct;
  std::string plain = "GET /hello HTTP/1.1\r\n\r\n";
  ASSERT_TRUE(direct.SendRawRequest("127.0.0.1", port_, plain));
  // Without a proxy the text goes out as given: nothing is added, not even a Host line.
  EXPECT_EQ(plain, "GET /hello HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(direct.ReceiveHeaders());
  EXPECT_EQ(direct.GetContentLength(), 5);
}

TEST_F(Agent, ResponseHeaderParsingAndStatusRule) {
  CHttpAgent agent;
  ASSERT_TRUE(agent.OpenRequest(L"127.0.0.1", port_, L"GET", L"/raw/mixed-headers", L"HTTP/1.1"));
  ASSERT_TRUE(agent.SendRequest());
  EXPECT_EQ(agent.GetStatusCode(), 200);
  // Names are matched without regard to case, in the narrow and the wide overload alike. Tabs
  // around a value are kept, the last of several equal names wins, and a line without a colon or
  // an empty name gives an empty text.
  EXPECT_EQ(agent.GetHeader("X-MIXED-CASE"), "some value");
  EXPECT_EQ(agent.GetHeader(L"x-Mixed-case"), L"some value");
  EXPECT_EQ(agent.GetHeader("X-Tab"), "\tv\t");
  EXPECT_EQ(agent.GetHeader("x-dup"), "2");
  EXPECT_EQ(agent.GetHeader("no colon line"), "");
  EXPECT_EQ(agent.GetHeader(""), "");
  HttpHeaderMap headers;
  EXPECT_TRUE(agent.GetHeaders(headers));
  EXPECT_EQ(headers.size(), 4u);

  ASSERT_TRUE(agent.OpenRequest("127.0.0.1", port_, "GET", "/raw/single-space", "HTTP/1.1"));
  ASSERT_TRUE(agent.SendRequest());
  EXPECT_EQ(agent.GetStatusCode(), 404);
  CHttpAgent fresh;
  // An agent that has had no response at all reports 404 as well, so a 404 does not prove that a
  // server sent one.
  EXPECT_EQ(fresh.GetStatusCode(), 404);
}

TEST_F(Agent, PendingBytesServedWithoutAnotherRead) {
  // The server sends header and body in one write, then stalls for seconds.
  CHttpAgent agent;
  // The time-out of 1 s lies well above the 0.5 s bound below, so a read that went back to the
  // stalled socket would be noticed.
  agent.SetTimeout(1);
  ASSERT_TRUE(agent.OpenRequest("127.0.0.1", port_, "GET", "/raw/stall", "HTTP/1.1"));
  ASSERT_TRUE(agent.SendRequest());
  auto start = std::chrono::steady_clock::now();
  char buffer[4];
  // Takes four of the ten bytes that arrived along with the headers. ReceiveSome must then hand
  // out the other six from the agent's buffer.
  ASSERT_EQ(agent.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  std::string piece;
  ASSERT_TRUE(agent.ReceiveSome(piece));
  EXPECT_EQ(piece, "456789");
  EXPECT_LT(SecondsSince(start), 0.5);
  EXPECT_FALSE(agent.ReceiveSome(piece));  // nothing more: the timeout ends the wait
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_EQ(agent.Read(nullptr, 4), -1);
  EXPECT_EQ(agent.Read(buffer, 0), -1);

  // A second agent, since the first has already used up its body. ReceiveBody has to return once
  // the ten bytes are complete, without waiting for the server to close.
  CHttpAgent body_agent;
  body_agent.SetTimeout(1);
  ASSERT_TRUE(body_agent.OpenRequest("127.0.0.1", port_, "GET", "/raw/stall", "HTTP/1.1"));
  ASSERT_TRUE(body_agent.SendRequest());
  start = std::chrono::steady_clock::now();
  std::string body;
  ASSERT_TRUE(body_agent.ReceiveBody(body));
  EXPECT_EQ(body, "0123456789");
  EXPECT_LT(SecondsSince(start), 0.5);
}

TEST_F(Agent, ExactBodyLeavesNextResponsePending) {
  CHttpAgent agent;
  ASSERT_TRUE(agent.OpenRequest("127.0.0.1", port_, "GET", "/raw/two-responses", "HTTP/1.1"));
  ASSERT_TRUE(agent.SendRequest());
  EXPECT_EQ(agent.GetStatusCode(), 206);
  std::string body;
  // Must stop exactly at the end of the first body. Reading on would swallow the start of the
  // second response, and ReceiveNextHeaders would then find no status line.
  ASSERT_TRUE(agent.ReceiveBodyExact(body));
  EXPECT_EQ(body, "abc");
  ASSERT_TRUE(agent.ReceiveNextHeaders());
  EXPECT_EQ(agent.GetStatusCode(), 200);
  // The output is replaced, not appended to: body held abc and must now be de.
  ASSERT_TRUE(agent.ReceiveBodyExact(body));
  EXPECT_EQ(body, "de");
}

TEST_F(Agent, ChunkedBodyInAwkwardSplits) {
  CHttpAgent agent;
  std::string out;
  ASSERT_TRUE(agent.HttpGet(L"127.0.0.1", port_, L"/raw/chunked", out, nullptr));
  // The chunk sizes and line ends must be gone from the result wherever the server split its
  // writes.
  EXPECT_EQ(out, "Wikipedia");
}

TEST_F(Agent, HostileServersFailPromptly) {
  struct Case {
    const char* name;
    const char* path;
    // The expected result of SendRequest, which reads the headers too. When it is false the body
    // is not tried, so body_ok then has no effect.
    bool headers_ok;
    bool body_ok;
  };
  const Case cases[] = {
      {"endless header", "/raw/endless-header", false, false},
      {"chunk size 0xFFFFFFFFFFFF", "/raw/huge-chunk", true, false},
      {"body shorter than Content-Length", "/raw/short-body", true, false},
      {"Content-Length 0: an empty body", "/raw/zero-length", true, true},
      {"chunked without its last chunk", "/raw/chunked-cut", true, false},
      {"silent server", "/raw/silent", false, false},
  };
  for (const Case& c : cases) {
    // Declared before the agent and so destroyed after it: the time printed includes closing the
    // connection, and the memory bounds are checked at the end of each case.
    nettest::HostileCase meter(std::string("agent: ") + c.name);
    CHttpAgent agent;
    agent.SetTimeout(2);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(agent.OpenRequest("127.0.0.1", port_, "GET", c.path, "HTTP/1.1")) << c.name;
    EXPECT_EQ(agent.SendRequest(), c.headers_ok) << c.name;
    if (c.headers_ok) {
      std::string body;
      EXPECT_EQ(agent.ReceiveBody(body), c.body_ok) << c.name;
    }
    // Twice the 2 s time-out, which leaves room for one full wait and a slow machine but not for a
    // chain of waits.
    EXPECT_LT(SecondsSince(start), 4.0) << c.name;
  }
}

// The one-call operations succeed only with the whole body: a cut one is a failure.
TEST_F(Agent, OneCallNeedsTheWholeBody) {
  const struct {
    const wchar_t* path;
    bool ok;
  } cases[] = {
      {L"/raw/zero-length", true},
      {L"/raw/short-body", false},
      {L"/raw/chunked-cut", false},
  };
  for (const auto& c : cases) {
    // Copying wide characters one by one into a narrow string works here because the paths are
    // plain ASCII.
    SCOPED_TRACE(std::string(c.path, c.path + wcslen(c.path)));
    nettest::HostileCase meter("agent HttpGet: " + std::string(c.path, c.path + wcslen(c.path)));
    CHttpAgent agent;
    agent.SetTimeout(2);
    // Filled beforehand so that the empty body proves something: success has to clear the old
    // text, not just leave the output alone.
    std::string out = "stale";
    EXPECT_EQ(agent.HttpGet(L"127.0.0.1", port_, c.path, out, nullptr), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, "");
    }
  }
}

// Bodies read into memory are bounded: a declared, summed or announced chunk size past
// the limit fails without waiting for the bytes.
TEST_F(Agent, InMemoryBodiesAreBounded) {
  // The summed chunks are read up to the limit before they fail: 16 MiB in 4 KiB receives
  // take about 8 s under Wine on a busy machine, so that case has a wider bound.
  const struct {
    const char* name;
    const wchar_t* path;
    // Upper bound on the time for the failure to be reported, not an expected duration.
    double seconds;
  } cases[] = {
      {"40 MiB Content-Length", L"/raw/long-body", 10.0},
      {"40 chunks of 1 MiB", L"/raw/many-chunks", 30.0},
      {"one chunk of 2 GiB", L"/raw/giant-chunk", 10.0},
  };
  for (const auto& c : cases) {
    nettest::HostileCase meter(std::string("agent HttpGet: ") + c.name);
    CHttpAgent agent;
    std::string out;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(agent.HttpGet(L"127.0.0.1", port_, c.path, out, nullptr)) << c.name;
    // The limit holds for the output of a failed call too. With 16 MiB allowed, the 1 MiB chunks
    // fit up to the sixteenth, and the seventeenth goes past it.
    EXPECT_LE(out.size(), static_cast<size_t>(CHttpAgent::kMaxBodyBytes)) << c.name;
    EXPECT_LT(SecondsSince(start), c.seconds) << c.name;
  }
}

// A server that sends a byte just inside every per-wait time-out is cut off by the
// request's overall deadline.
TEST_F(Agent, DripFeedingServerMeetsTheDeadline) {
  for (const wchar_t* path : {L"/raw/drip-head", L"/raw/drip-body"}) {
    nettest::HostileCase meter("agent HttpGet, 3 s deadline: " +
                               std::string(path, path + wcslen(path)));
    CHttpAgent agent;
    // Limits a single wait, and each byte that drips in starts a new one, so this alone would not
    // end the request. The 3 s deadline covers the request as a whole.
    agent.SetTimeout(2);
    agent.SetDeadline(3);
    std::string out;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(agent.HttpGet(L"127.0.0.1", port_, path, out, nullptr));
    double took = SecondsSince(start);
    // The lower bound shows that the agent was still receiving after 2 s and was stopped by the
    // deadline, not by an early error such as a failed connection.
    EXPECT_GT(took, 2.5);
    EXPECT_LT(took, 5.0);
  }
}

TEST_F(Agent, Redirects) {
  const std::wstring self = L"http://127.0.0.1:" + std::to_wstring(port_);
  const std::wstring nginx = L"http://localhost:" + std::to_wstring(nginx_port_);
  struct Case {
    const char* name;
    std::wstring path;
    bool ok;
    std::string out;
  };
  // /hops?n=0 redirects once, so n=9 makes ten redirects and still succeeds, while n=10 makes
  // eleven and fails.
  const Case cases[] = {
      {"across host and port", L"/to?url=" + nginx + L"/hello.txt", true, "hello from nginx"},
      {"query kept", L"/to?url=http://localhost:" + std::to_wstring(port_) + L"/echo?q=1", true,
       "GET /echo?q=1 HTTP/1.1\r\nAccept: */*\r\nHost: localhost\r\nUser-Agent: CHttpAgent\r\n\r\n"},
      {"scheme-relative location", L"/to?url=//localhost:" + std::to_wstring(nginx_port_) +
       L"/hello.txt", true, "hello from nginx"},
      {"relative location", L"/hops?n=0", true, "hello"},
      {"ten hops", L"/hops?n=9", true, "hello"},
      {"eleven hops", L"/hops?n=10", false, ""},
      {"loop", L"/loop", false, ""},
      {"no location", L"/to", false, ""},
      {"not found", L"/nothing-here", false, ""},
  };
  for (const Case& c : cases) {
    CHttpAgent agent;
    std::string out;
    EXPECT_EQ(agent.HttpGet(L"127.0.0.1", port_, c.path.c_str(), out, nullptr), c.ok) << c.name;
    // Failed cases expect an empty output, so the body of a redirect or error page must not reach
    // the caller.
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST_F(Agent, PostRedirectRepeatsThePost) {
  CHttpAgent agent;
  std::string out;
  std::wstring path = L"/to?url=http://127.0.0.1:" + std::to_wstring(port_) + L"/echo";
  // The method, the body and its Content-Length of 7 must all be repeated at the new address;
  // turning the request into a GET would fail the comparison.
  ASSERT_TRUE(agent.HttpPost(L"127.0.0.1", port_, path.c_str(), "a=1&b=2", out, nullptr));
  EXPECT_EQ(out,
            "POST /echo HTTP/1.1\r\nAccept: */*\r\nContent-Length: 7\r\nHost: 127.0.0.1\r\n"
            "User-Agent: CHttpAgent\r\n\r\na=1&b=2");
}

struct Progress {
  int calls = 0;
  // Zero-based number of the call that answers 0 to stop the transfer. The default of -1 matches
  // no call.
  int refuse_at = -1;
  // Starts at -2 because -1 is a real value, reported for a transfer that failed. A callback that
  // was not called can thus be told apart.
  int last_percent = -2;
  int64_t bytes = 0;
  static int Callback(int percent, int, const char*, int count, int64_t, int64_t, void* user) {
    Progress* p = static_cast<Progress*>(user);
    p->last_percent = percent;
    p->bytes += count;
    // Compares the number of calls before this one and then counts it, so refuse_at = 0 refuses
    // the very first call.
    return p->calls++ == p->refuse_at ? 0 : 1;
  }
};

// GetTempPathW returns a path that ends in a backslash, so the name can be appended directly.
std::wstring TempFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

TEST_F(Agent, ReceiveToFile) {
  std::wstring file = TempFile(L"gc_net_refused.bin");
  // Removes a leftover from an earlier run; otherwise the check that the refused transfer leaves
  // no file could fail for the wrong reason.
  DeleteFileW(file.c_str());
  {
    CHttpAgent agent;
    ASSERT_TRUE(agent.OpenRequest("127.0.0.1", nginx_port_, "GET", "/big.bin", "HTTP/1.1"));
    ASSERT_TRUE(agent.SendRequest());
    Progress refuse;
    refuse.refuse_at = 0;
    EXPECT_FALSE(agent.ReceiveToFile(file.c_str(), &Progress::Callback, &refuse));
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  std::wstring big = TempFile(L"gc_net_big.bin");
  {
    CHttpAgent agent;
    agent.SetBufferSize(65536);
    Progress progress;
    ASSERT_TRUE(agent.DownloadFile(L"127.0.0.1", nginx_port_, L"/big.bin", big.c_str(),
                                   &Progress::Callback, &progress, nullptr));
    EXPECT_EQ(progress.last_percent, 100);
    // The callback's count is the size of the current piece, not a running total, so the sum must
    // equal the file size.
    EXPECT_EQ(progress.bytes, 300000);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(big.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 300000u);
  }
  {
    // A short transfer: partial file kept, final callback with -1, and a failure.
    CHttpAgent agent;
    Progress progress;
    // Writes over the 300000-byte file of the block above. The size of 40 therefore also shows
    // that the old content was cut off.
    EXPECT_FALSE(agent.DownloadFile(L"127.0.0.1", port_, L"/raw/short-body", big.c_str(),
                                   &Progress::Callback, &progress, nullptr));
    EXPECT_EQ(progress.last_percent, -1);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(big.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 40u);
  }
  {
    CHttpAgent agent;
    ASSERT_TRUE(agent.OpenRequest("127.0.0.1", port_, "GET", "/hello", "HTTP/1.1"));
    ASSERT_TRUE(agent.SendRequest());
    Progress progress;
    // A null callback is refused without using up the body: the next call still delivers the five
    // bytes of hello.
    EXPECT_FALSE(agent.ReceiveWithCallback(nullptr, nullptr));
    EXPECT_TRUE(agent.ReceiveWithCallback(&Progress::Callback, &progress));
    EXPECT_EQ(progress.bytes, 5);
  }
  DeleteFileW(big.c_str());
}

TEST_F(Agent, Nginx) {
  // One agent makes these requests in turn, so each call has to start from a clean state and
  // replace the text left in out.
  CHttpAgent agent;
  std::string out;
  EXPECT_TRUE(agent.HttpGet(L"127.0.0.1", nginx_port_, L"/hello.txt", out, nullptr));
  EXPECT_EQ(out, "hello from nginx");
  EXPECT_TRUE(agent.HttpGet(L"127.0.0.1", nginx_port_, L"/chunked", out, nullptr));
  EXPECT_EQ(out, "chunk body done");
  EXPECT_TRUE(agent.HttpGet(L"127.0.0.1", nginx_port_, L"/moved", out, nullptr));
  EXPECT_EQ(out, "hello from nginx");
  EXPECT_TRUE(agent.HttpPost(L"127.0.0.1", nginx_port_, L"/post", std::string(100000, 'p'), out,
                             nullptr));
  EXPECT_EQ(out, "posted\n");
  EXPECT_FALSE(agent.HttpGet(L"127.0.0.1", nginx_port_, L"/missing", out, nullptr));
}

TEST(AgentObject, ScopedReferenceHoldsOneCount) {
  // Static because a member function of a local class can't use the automatic variables of the
  // function around it.
  static int destroyed = 0;
  struct Probe : CHttpAgent {
    ~Probe() override { ++destroyed; }
  };
  gc::ScopedLite<Probe> made = gc::MakeLite<Probe>();
  Probe* raw = made.get();
  gc::ScopedLite<IHttpAgent> held(made.release());  // the same reference, no new count
  EXPECT_FALSE(made);
  // The count is now two: one held by held, and this one, which second takes over below without
  // adding its own.
  EXPECT_EQ(raw->AddRef(), 2);
  gc::ScopedLite<IHttpAgent> second(raw);
  held.reset();
  EXPECT_EQ(destroyed, 0);
  gc::ScopedLite<IHttpAgent> moved(std::move(second));
  EXPECT_FALSE(second);
  // Assigning an empty holder gives up the last reference. The count went from 2 to 1 at
  // held.reset() and reaches 0 here, so the object is destroyed exactly once, through the
  // interface pointer.
  moved = gc::ScopedLite<IHttpAgent>();
  EXPECT_EQ(destroyed, 1);
}

TEST(AgentObject, ReferenceCountingAndLimits) {
  static int destroyed = 0;
  struct Probe : CHttpAgent {
    ~Probe() override { ++destroyed; }
  };
  Probe* probe = new Probe;
  // A plain new starts at a count of zero, so the first AddRef returns 1. The Release that reaches
  // 0 deletes the object, and probe must not be used or deleted after it.
  EXPECT_EQ(probe->AddRef(), 1);
  EXPECT_EQ(probe->AddRef(), 2);
  EXPECT_EQ(probe->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(probe->Release(), 0);
  EXPECT_EQ(destroyed, 1);

  CHttpAgent agent;
  // The largest size accepted is 0x200000 bytes, which is 2 MiB; one byte more is refused.
  EXPECT_TRUE(agent.SetBufferSize(0x200000));
  EXPECT_FALSE(agent.SetBufferSize(0x200001));
  // No server at this port: connecting fails, nothing hangs.
  std::string out;
  EXPECT_FALSE(agent.HttpGet(L"127.0.0.1", 1, L"/", out, nullptr));
  EXPECT_FALSE(agent.HttpGet(L"", 80, L"/", out, nullptr));
}

// The service requests go to the loopback test service, passed in as their endpoint.
class ServerReplies : public Agent {
 protected:
  void SetUp() override {
    // Has to come first, since it reads port_. A failed ASSERT in there returns only from the base
    // method, so the next line still runs, but gtest then skips the test body.
    Agent::SetUp();
    service_ = {L"127.0.0.1", port_};
  }
  gc::ServiceEndpoint service_;
};

TEST_F(ServerReplies, ConfigurationReplyDecrypted) {
  JValue out;
  ASSERT_TRUE(gc::RequestServerJsonAt(service_, L"/GetInstallerCfg.php?p=30", out, true));
  EXPECT_EQ(out.Get("ver").ToInt(), 30);
  EXPECT_STREQ(out.Get("list").Get(0).Get("title").ToText(), "Offer");
}

TEST_F(ServerReplies, Table) {
  struct Case {
    const wchar_t* path;
    bool encrypted;
    bool ok;
    // Whether the output must hold the reply. It differs from ok for the empty reply, which
    // succeeds without setting anything.
    bool filled;
  };
  const Case cases[] = {
      {L"/reply/plain", false, true, true},
      {L"/reply/encrypted", true, true, true},
      {L"/reply/empty", false, true, false},  // succeeds, output untouched
      {L"/reply/prefix-large", false, true, true},
      {L"/reply/sixteen", true, false, false},
      {L"/reply/prefix-zero", false, false, false},
      {L"/reply/prefix-huge", false, false, false},
      {L"/reply/prefix-small", false, false, false},
      {L"/reply/bad-padding", true, false, false},
      {L"/reply/garbage", false, false, false},
      {L"/reply/encrypted-garbage", true, false, false},
      {L"/nothing-here", true, false, false},
  };
  for (const Case& c : cases) {
    // A marker value, so that a failure or an empty reply can be shown to leave the caller's value
    // as it was.
    JValue out("untouched");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gc::RequestServerJsonAt(service_, c.path, out, c.encrypted), c.ok) << c.path;
    if (c.filled) {
      EXPECT_STREQ(out.Get("b").ToText(), "text") << c.path;
    } else {
      EXPECT_STREQ(out.ToText(), "untouched") << c.path;
    }
    EXPECT_LT(SecondsSince(start), 5.0) << c.path;
  }
}

TEST_F(ServerReplies, StatisticsPaths) {
  std::wstring id = GetMachineId();
  ASSERT_EQ(id.size(), 32u);
  for (wchar_t c : id) EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'));
  // The id must be the same on a second call, since the expected targets below are built from this
  // one value.
  EXPECT_EQ(GetMachineId(), id);
  std::string machid(id.begin(), id.end());

  // Reads the target of the last request the service logged. It is called right after a send, so
  // the send must have reached the server before it returns.
  auto last_target = []() {
    std::vector<JValue> lines = LogLines("requests.log");
    return lines.empty() ? std::string() : std::string(lines.back().Get("target").ToText());
  };
  SendUsageStat(1, 0, 30001, 2, L"", 0, service_);
  // The error value of 0 leaves out the e parameter; the next call passes 5 and gets &e=5 at the
  // end. An empty md5 is still sent as an empty parameter.
  EXPECT_EQ(last_target(), "/clt_v2_set?machid=" + machid + "&plat=30&op=1&v=0&l=2&c=30001&md5=");
  SendUsageStat(2, 4, 7, 2, L"", 5, service_);
  EXPECT_EQ(last_target(), "/clt_v2_set?machid=" + machid + "&plat=30&op=2&v=4&l=2&c=7&md5=&e=5");
  SendLaunchStat(4, 7, 2, false, service_);
  EXPECT_EQ(last_target(), "/clt_v2_set?machid=" + machid + "&plat=30&v=4&l=2&c=7&stat=0");
  // Feedback with nothing ticked and no text must send no request. Counting the lines shows this,
  // whereas the last target would look the same after a repeated request.
  size_t before = LogLines("requests.log").size();
  SendFeedback({}, {}, service_);
  EXPECT_EQ(LogLines("requests.log").size(), before);
  SendFeedback({1, 3}, {L"slow", L"\x597d"}, service_);
  // {"check":[1,3],"feedback":["slow","好"]}\n in Base64, unescaped.
  EXPECT_EQ(last_target(), "/clt_v2_fb?machid=" + machid +
                               "&plat=30&fb=eyJjaGVjayI6WzEsM10sImZlZWRiYWNrIjpbInNsb3ciLCLlpb0iXX0K");
}

}  // namespace
