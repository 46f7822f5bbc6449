// Byte-level network pieces: URL splitting, header blocks, chunked bodies,
// request text, proxy lists, reply unpacking, machine identity, stat paths.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/http_parse.h"
#include "net/machine_identity.h"
#include "net/proxy.h"
#include "net/reply_unpack.h"
#include "net/stat_paths.h"
#include "net/url.h"

namespace {

TEST(SplitUrl, Table) {
  struct Case {
    const wchar_t* url;
    bool ok;
    const wchar_t* scheme;
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* host;
    unsigned short port;
    const wchar_t* path;
    const wchar_t* extra;
  };
  const Case cases[] = {
      {L"http://example.com/a/b.exe", true, L"http", L"", L"", L"example.com", 80, L"/a/b.exe", L""},
      {L"http://other.host:8080/p?q=1#f", true, L"http", L"", L"", L"other.host", 8080, L"/p", L"?q=1#f"},
      {L"HTTPS://h/x", true, L"HTTPS", L"", L"", L"h", 443, L"/x", L""},
      {L"ftp://u:pw@h/f", true, L"ftp", L"u", L"pw", L"h", 21, L"/f", L""},
      {L"gopher://h", true, L"gopher", L"", L"", L"h", 70, L"/", L""},
      {L"socks://h", true, L"socks", L"", L"", L"h", 1080, L"/", L""},
      {L"file://h/c", true, L"file", L"", L"", L"h", 0, L"/c", L""},
      {L"http://[::1]:81/v6", true, L"http", L"", L"", L"[::1]", 81, L"/v6", L""},
      {L"http://h?only=query", true, L"http", L"", L"", L"h", 80, L"/", L"?only=query"},
      {L"http://h:/x", true, L"http", L"", L"", L"h", 80, L"/x", L""},
      // failures leave an empty host and port 0
      {L"/relative/path", false, L"", L"", L"", L"", 0, L"", L""},
      {L"http:///nohost", false, L"", L"", L"", L"", 0, L"", L""},
      {L"http://h:99999/", false, L"", L"", L"", L"", 0, L"", L""},
      {L"http://h:8x/", false, L"", L"", L"", L"", 0, L"", L""},
      {L"nocolon", false, L"", L"", L"", L"", 0, L"", L""},
  };
  for (const Case& c : cases) {
    gc::UrlParts parts;
    parts.host = L"stale";
    parts.port = 1;
    EXPECT_EQ(SplitUrl(c.url, &parts), c.ok) << c.url;
    EXPECT_EQ(parts.scheme, c.scheme) << c.url;
    EXPECT_EQ(parts.user, c.user) << c.url;
    EXPECT_EQ(parts.password, c.password) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
    EXPECT_EQ(parts.extra, c.extra) << c.url;
  }
}

TEST(SplitUrl, Limits) {
  std::wstring host(256, L'h');
  gc::UrlParts parts;
  EXPECT_TRUE(SplitUrl(L"http://" + host + L"/", &parts));
  EXPECT_FALSE(SplitUrl(L"http://" + host + L"h/", &parts));
  EXPECT_FALSE(SplitUrl(std::wstring(33, L's') + L"://h/", &parts));
  EXPECT_TRUE(SplitUrl(L"http://h/" + std::wstring(2047, L'p'), &parts));
  EXPECT_FALSE(SplitUrl(L"http://h/" + std::wstring(2048, L'p'), &parts));
  EXPECT_FALSE(SplitUrl(L"http://h/?" + std::wstring(2048, L'q'), &parts));
  EXPECT_FALSE(SplitUrl(L"http://" + std::wstring(129, L'u') + L"@h/", &parts));
}

TEST(ResolveLocation, RelativeLocationsFollowTheBase) {
  struct Case {
    const wchar_t* base;
    const wchar_t* location;
    const wchar_t* expected;
  } cases[] = {
      {L"http://a:81/x/y?q", L"http://b/z", L"http://b/z"},
      {L"http://a:81/x/y?q", L"/z?r", L"http://a:81/z?r"},
      {L"http://a:81/x/y?q", L"//b:82/z", L"http://b:82/z"},
      {L"http://a:81/x/y?q", L"z", L"http://a:81/x/z"},
      {L"http://a:81", L"z", L"http://a:81/z"},
      {L"http://a/x/y", L"?p", L"http://a/x/y?p"},
      {L"http://a/x", L"", L""},
      {L"not a url", L"/z", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(gc::ResolveLocation(c.base, c.location), c.expected);
}

TEST(HeaderBlock, NamesTrimmedLowerCasedLaterWins) {
  const std::string block =
      "HTTP/1.1 200 OK\r\n  X-MiXed-Case  :   some value  \r\nno colon line\r\n: empty name\r\n"
      "X-Tab:\tv\t\r\nx-dup: 1\r\nX-Dup: 2\r\nContent-Length: 12\r\n\r\n";
  gc::HeaderMap headers;
  ASSERT_TRUE(gc::ParseHeaderLines(block, &headers));
  EXPECT_EQ(gc::StatusLineOf(block), "HTTP/1.1 200 OK");
  gc::HeaderMap expected = {{"x-mixed-case", "some value"},
                            {"x-tab", "\tv\t"},
                            {"x-dup", "2"},
                            {"content-length", "12"}};
  EXPECT_EQ(headers, expected);
  EXPECT_FALSE(gc::ParseHeaderLines("HTTP/1.1 200 OK", &headers));
}

TEST(StatusCode, Table) {
  struct Case {
    const char* line;
    int code;
  };
  const Case cases[] = {{"HTTP/1.1 200 OK", 200},
                        {"HTTP/1.1 206 Partial Content", 206},
                        {"HTTP/1.1 200", 404},  // a single space
                        {"", 404},
                        {"HTTP/1.1 302 ", 302}};
  for (const Case& c : cases) EXPECT_EQ(gc::ParseStatusCode(c.line), c.code) << c.line;
}

TEST(TransferEncoding, Table) {
  struct Case {
    const char* value;
    bool chunked;  // the agent decodes chunks
    bool coded;    // the downloader refuses the body
  };
  const Case cases[] = {
      {"", false, false},
      {"chunked", true, true},
      {"Chunked", true, true},
      {"CHUNKED", true, true},
      {"identity", false, false},
      {"IDENTITY", false, false},
      {"gzip", false, true},  // not chunk-framed, but still not the stored bytes
      {"gzip, chunked", true, true},
      {"gzip,chunked", true, true},
      {"chunked, gzip", false, true},  // chunked that is not last frames nothing
      {"\tchunked\t", true, true},
      {"chunked, ", true, true},  // empty list items do not count
      {",", false, true},
      {"chunkedx", false, true},
      {"chunked;q=1", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gc::IsChunkedEncoding(c.value), c.chunked) << "[" << c.value << "]";
    EXPECT_EQ(gc::HasTransferCoding(c.value), c.coded) << "[" << c.value << "]";
  }
}

TEST(ContentLength, Table) {
  constexpr int64_t kAbsent = -1;
  struct Case {
    const char* text;
    int64_t value;
  };
  const Case cases[] = {{"", kAbsent},
                        {"0", 0},
                        {"1234", 1234},
                        {"abc", kAbsent},
                        {"12abc", kAbsent},  // a prefix is not a length
                        {"\t12", kAbsent},
                        {"5000000000", 5000000000LL},
                        {"-3", kAbsent},
                        {"+3", kAbsent},
                        {"999999999999999999", 999999999999999999LL},
                        {"99999999999999999999999", kAbsent}};
  for (const Case& c : cases)
    EXPECT_EQ(gc::ParseContentLength(c.text).value_or(kAbsent), c.value) << c.text;
}

TEST(ChunkSizeLine, Table) {
  struct Case {
    const char* line;
    bool ok;
    int64_t size;
  };
  const Case cases[] = {{"4", true, 4},          {"1a;name=x", true, 26}, {"", true, 0},
                        {"zz", true, 0},         {"0x10", true, 16},      {"7FFFFFFF", true, 0x7FFFFFFF},
                        {"80000000", false, 0},  {"FFFFFFFFFFFF", false, 0},
                        {"000000000000000000000000001", true, 1}};
  for (const Case& c : cases) {
    int64_t size = -1;
    EXPECT_EQ(gc::ParseChunkSizeLine(c.line, &size), c.ok) << c.line;
    if (c.ok) EXPECT_EQ(size, c.size) << c.line;
  }
}

// Feeds `stream` to the decoder in pieces of `step` bytes.
bool Decode(const std::string& stream, size_t step, std::string* out, size_t* pulls = nullptr) {
  size_t pos = 0;
  size_t count = 0;
  auto next = [&](std::string& piece) {
    ++count;
    piece = stream.substr(pos, step);
    pos += piece.size();
    return !piece.empty();
  };
  bool ok = gc::DecodeChunked(next, out);
  if (pulls) *pulls = count;
  return ok;
}

TEST(Chunked, DecodesInEverySplit) {
  const std::string stream = "4\r\nWiki\r\n5;name=x\r\npedia\r\n0\r\n\r\n";
  for (size_t step = 1; step <= stream.size(); ++step) {
    std::string out;
    EXPECT_TRUE(Decode(stream, step, &out)) << step;
    EXPECT_EQ(out, "Wikipedia") << step;
  }
}

TEST(Chunked, BadStreamsFail) {
  struct Case {
    const char* name;
    std::string stream;
  };
  const Case cases[] = {
      {"absurd size", "FFFFFFFFFFFF\r\nabc"},
      {"size just over the cap", "80000000\r\n"},
      {"peer closes mid-chunk", "10\r\nshort"},
      {"no terminator after data", "3\r\nabc"},
      {"only the zero chunk", "0\r\n\r\n"},
      {"endless size line", std::string(100000, '1')},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    size_t pulls = 0;
    EXPECT_FALSE(Decode(c.stream, 4096, &out, &pulls)) << c.name;
    // Bounded work: the decoder never asks for much more than the stream holds.
    EXPECT_LE(pulls, c.stream.size() / 4096 + 3) << c.name;
  }
}

TEST(RequestText, HeadersSortedProxyLinesLast) {
  gc::HeaderMap headers;
  headers["User-Agent"] = "CHttpAgent";
  headers["Host"] = "h";
  headers["Accept"] = "*/*";
  headers["Host"] = "h2";
  EXPECT_EQ(gc::BuildRequestHead("GET / HTTP/1.1", headers, ""),
            "GET / HTTP/1.1\r\nAccept: */*\r\nHost: h2\r\nUser-Agent: CHttpAgent\r\n\r\n");
  EXPECT_EQ(gc::ProxyHeaderLines("alice", "s3cret"),
            "Proxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n");
  EXPECT_EQ(gc::ProxyHeaderLines("alice", ""), "Proxy-Connection: Keep-Alive\r\n");
  EXPECT_EQ(gc::ProxyHeaderLines("", "pw"), "Proxy-Connection: Keep-Alive\r\n");
}

TEST(RequestText, RawRequestRewrittenForProxy) {
  std::string request = "GET /a?b HTTP/1.1\r\nHost: origin.example\r\n\r\n";
  ASSERT_TRUE(gc::RewriteRequestForProxy(&request, "ignored", 8080, "P: 1\r\n"));
  EXPECT_EQ(request, "GET http://origin.example:8080/a?b HTTP/1.1\r\nP: 1\r\nHost: origin.example\r\n\r\n");
  std::string no_host = "GET /x HTTP/1.1\r\n\r\n";
  ASSERT_TRUE(gc::RewriteRequestForProxy(&no_host, "arg.host", 81, ""));
  EXPECT_EQ(no_host, "GET http://arg.host:81/x HTTP/1.1\r\n\r\n");
  std::string unterminated = "GET /x HTTP/1.1\r\n";
  EXPECT_FALSE(gc::RewriteRequestForProxy(&unterminated, "h", 80, ""));
}

TEST(ProxyList, SplitAndParse) {
  EXPECT_EQ(SplitProxyList(L"a;;b;"), (std::vector<std::wstring>{L"a", L"", L"b"}));
  EXPECT_EQ(SplitProxyList(L"a;b"), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_TRUE(SplitProxyList(L"").empty());
  std::wstring host;
  long port = -1;
  EXPECT_TRUE(ParseProxyEntry(L"p:8080x", &host, &port));
  EXPECT_EQ(host, L"p");
  EXPECT_EQ(port, 8080);
  EXPECT_TRUE(ParseProxyEntry(L"p:abc", &host, &port));
  EXPECT_EQ(port, 0);
  EXPECT_FALSE(ParseProxyEntry(L":80", &host, &port));
  EXPECT_FALSE(ParseProxyEntry(L"p:", &host, &port));
  EXPECT_FALSE(ParseProxyEntry(L"p", &host, &port));
}

TEST(ProxyList, Selection) {
  struct Case {
    const wchar_t* list;
    bool listed_ok;
    const wchar_t* listed_host;
    long listed_port;
    bool discovered_ok;
    const wchar_t* discovered_host;
    long discovered_port;
  };
  const Case cases[] = {
      {L"HTTP=Proxy.Example.COM:8080;https=s:443", true, L"proxy.example.com", 8080, true,
       L"proxy.example.com", 8080},
      {L"plain:3128;http=x:1", true, L"plain", 3128, false, L"", 0},  // discovery: "=" but no http= start
      {L"socks=s:1080;ftp=f:21", false, L"", 0, false, L"", 0},
      {L":80;p:1", true, L"p", 1, false, L"", 0},
      {L"p:;q:2", true, L"q", 2, true, L"p", 0},  // discovery parses the whole text
      // two proxies: discovery takes the first host and the digits before ';'
      {L"one:8000;two:9000", true, L"one", 8000, true, L"one", 8000},
      {L"https=s:1;http=h:2", true, L"h", 2, false, L"", 0},
  };
  for (const Case& c : cases) {
    std::wstring host;
    long port = 0;
    EXPECT_EQ(gc::SelectListedProxy(c.list, &host, &port), c.listed_ok) << c.list;
    if (c.listed_ok) {
      EXPECT_EQ(host, c.listed_host) << c.list;
      EXPECT_EQ(port, c.listed_port) << c.list;
    }
    EXPECT_EQ(gc::SelectDiscoveredProxy(c.list, &host, &port), c.discovered_ok) << c.list;
    if (c.discovered_ok) {
      EXPECT_EQ(host, c.discovered_host) << c.list;
      EXPECT_EQ(port, c.discovered_port) << c.list;
    }
  }
}

std::string Packed(const std::string& text, uint32_t announced) {
  uLongf size = compressBound(text.size());
  std::string stream(size, '\0');
  compress(reinterpret_cast<Bytef*>(&stream[0]), &size,
           reinterpret_cast<const Bytef*>(text.data()), text.size());
  stream.resize(size);
  std::string prefix = {char(announced >> 24), char(announced >> 16), char(announced >> 8),
                        char(announced)};
  return prefix + stream;
}

TEST(UnpackReply, Table) {
  const std::string doc = "{\"a\":1}";
  struct Case {
    const char* name;
    std::string packed;
    bool ok;
  };
  const Case cases[] = {
      {"exact", Packed(doc, 7), true},
      {"announced more than inflated", Packed(doc, 1000), true},
      {"announced less than inflated", Packed(doc, 3), false},
      {"prefix 0", Packed(doc, 0), false},
      {"prefix above 64 MiB", Packed(doc, 0x4000001), false},
      {"prefix exactly 64 MiB", Packed(doc, 0x4000000), true},
      {"three bytes", std::string("\0\0\1", 3), false},
      {"garbage stream", std::string("\0\0\0\x20", 4) + "this is not zlib at all", false},
      {"empty document", Packed("", 10), false},
  };
  for (const Case& c : cases) {
    std::string json = "untouched";
    EXPECT_EQ(UnpackReply(c.packed, json), c.ok) << c.name;
    EXPECT_EQ(json, c.ok ? doc : "untouched") << c.name;
  }
}

// A structure table: a type-0 structure, then a type-1 structure whose
// formatted part has `formatted` bytes and carries bytes 0x10.. as its UUID.
std::vector<uint8_t> SmbiosTable(uint8_t formatted) {
  std::vector<uint8_t> t = {0, 4, 0, 0, 'B', 'I', 'O', 'S', 0, 0};
  std::vector<uint8_t> s(formatted, 0);
  s[0] = 1;
  s[1] = formatted;
  for (int i = 0; i < 16 && 8 + i < formatted; ++i) s[8 + i] = static_cast<uint8_t>(0x10 + i);
  t.insert(t.end(), s.begin(), s.end());
  t.insert(t.end(), {'x', 0, 0});
  t.insert(t.end(), {127, 4, 0, 0, 0, 0});  // end of table
  return t;
}

TEST(MachineIdentity, SmbiosUuid) {
  std::vector<uint8_t> table = SmbiosTable(27);
  EXPECT_EQ(gc::CountSmbiosStructures(table.data(), table.size()), 3);
  EXPECT_EQ(gc::FindSmbiosUuid(table.data(), table.size(), 3),
            "10111213-14151617-18191A1B-1C1D1E1F");
  std::vector<uint8_t> short_type1 = SmbiosTable(24);
  EXPECT_EQ(gc::FindSmbiosUuid(short_type1.data(), short_type1.size(), 3), "");
  // Count bounds the search; truncated tables stop without reading past the end.
  EXPECT_EQ(gc::FindSmbiosUuid(table.data(), table.size(), 1), "");
  for (size_t cut = 0; cut < table.size(); ++cut) {
    gc::CountSmbiosStructures(table.data(), cut);
    EXPECT_EQ(gc::FindSmbiosUuid(table.data(), cut, 3).size() % 35, 0u);
  }
  std::vector<uint8_t> tiny_length = {1, 2, 0, 0, 0, 0};
  EXPECT_EQ(gc::FindSmbiosUuid(tiny_length.data(), tiny_length.size(), 5), "");
}

TEST(MachineIdentity, EntryPointInBiosWindow) {
  std::vector<uint8_t> window(0x10000, 0);
  uint8_t* p = window.data() + 0x120;
  memcpy(p, "_SM_", 4);
  p[5] = 31;
  memcpy(p + 16, "_DMI_", 5);
  p[22] = 0x34;
  p[23] = 0x12;  // table length 0x1234
  p[24] = 0x00;
  p[25] = 0x00;
  p[26] = 0x0E;
  p[27] = 0x00;  // address 0xE0000
  p[28] = 9;     // 9 structures
  uint8_t sum = 0;
  for (int i = 16; i < 31; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  p[21] = static_cast<uint8_t>(0x100 - sum);  // intermediate checksum
  sum = 0;
  for (int i = 0; i < 31; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  p[4] = static_cast<uint8_t>(0x100 - sum);
  gc::SmbiosEntry entry;
  ASSERT_TRUE(gc::FindSmbiosEntry(window.data(), window.size(), &entry));
  EXPECT_EQ(entry.table_length, 0x1234u);
  EXPECT_EQ(entry.table_address, 0xE0000u);
  EXPECT_EQ(entry.structure_count, 9);
  p[4] ^= 1;  // bad checksum ends the walk without a result
  EXPECT_FALSE(gc::FindSmbiosEntry(window.data(), window.size(), &entry));
}

TEST(MachineIdentity, AdapterChoice) {
  auto make = [](uint32_t index, uint32_t type, const char* description, uint8_t tag) {
    gc::AdapterRecord r;
    r.index = index;
    r.type = type;
    r.description = description;
    for (int i = 0; i < 6; ++i) r.address[i] = tag;
    return r;
  };
  struct Case {
    const char* name;
    std::vector<gc::AdapterRecord> adapters;
    uint8_t tag;
  };
  const Case cases[] = {
      {"wired beats wireless", {make(1, 71, "wifi", 1), make(9, 6, "eth", 2)}, 2},
      {"lowest index among wired", {make(5, 6, "eth5", 5), make(3, 6, "eth3", 3)}, 3},
      {"bluetooth ethernet counts as other",
       {make(1, 6, "Bluetooth Device (PAN)", 1), make(7, 71, "wifi", 7)}, 7},
      {"bluetooth match is case-sensitive", {make(1, 6, "bluetooth pan", 1), make(2, 71, "w", 2)}, 1},
      {"other when nothing else", {make(4, 24, "loopback", 4)}, 4},
  };
  for (const Case& c : cases) {
    uint8_t address[6] = {};
    ASSERT_TRUE(gc::ChooseAdapter(c.adapters, address)) << c.name;
    EXPECT_EQ(address[0], c.tag) << c.name;
  }
  uint8_t address[6];
  EXPECT_FALSE(gc::ChooseAdapter({}, address));
  gc::SerialAsAddress(0x11223344u, address);
  const uint8_t expected[6] = {0x44, 0x33, 0x22, 0x11, 0, 0};
  EXPECT_EQ(memcmp(address, expected, 6), 0);
}

TEST(MachineIdentity, Text) {
  const uint32_t cpu[4] = {0xBFEBFBFF, 0x7FFAFBBF, 0, 0x1};
  const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(gc::MachineIdText("10111213-14151617-18191A1B-1C1D1E1F", cpu, mac),
            "3010111213-14151617-18191A1B-1C1D1E1FBFEBFBFF7FFAFBBF-0000000000000001001A2B3C4D5E");
  EXPECT_EQ(gc::MachineIdText("", cpu, mac).size(), 2u + 33u + 12u);
}

TEST(StatPaths, ExactText) {
  EXPECT_EQ(gc::UsageStatPath(L"ABC", 1, 0, 2, 30001, L"", 0),
            L"/clt_v2_set?machid=ABC&plat=30&op=1&v=0&l=2&c=30001&md5=");
  EXPECT_EQ(gc::UsageStatPath(L"ABC", 2, 7, 2, 5, L"", 5),
            L"/clt_v2_set?machid=ABC&plat=30&op=2&v=7&l=2&c=5&md5=&e=5");
  EXPECT_EQ(gc::UsageStatPath(L"ABC", 1, -1, 2, 3, L"m", -2),
            L"/clt_v2_set?machid=ABC&plat=30&op=1&v=-1&l=2&c=3&md5=m&e=-2");
  EXPECT_EQ(gc::LaunchStatPath(L"ABC", 3, 2, 30001, true),
            L"/clt_v2_set?machid=ABC&plat=30&v=3&l=2&c=30001&stat=1");
  EXPECT_EQ(gc::LaunchStatPath(L"ABC", 3, 2, 30001, false),
            L"/clt_v2_set?machid=ABC&plat=30&v=3&l=2&c=30001&stat=0");
  EXPECT_EQ(gc::FeedbackPath(L"ABC", "e30K+/=="), L"/clt_v2_fb?machid=ABC&plat=30&fb=e30K+/==");
}

TEST(StatPaths, FeedbackDocument) {
  // {"check":[1,3],"feedback":["slow","\xe5\xa5\xbd"]}\n
  EXPECT_EQ(gc::FeedbackDocument({1, 3}, {"slow", "\xe5\xa5\xbd"}),
            "eyJjaGVjayI6WzEsM10sImZlZWRiYWNrIjpbInNsb3ciLCLlpb0iXX0K");
  // {"feedback":["x"]}\n
  EXPECT_EQ(gc::FeedbackDocument({}, {"x"}), "eyJmZWVkYmFjayI6WyJ4Il19Cg==");
}

}  // namespace
