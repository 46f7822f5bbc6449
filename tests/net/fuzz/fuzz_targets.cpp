/*
 * Feeds raw fuzzer bytes to the network parsers and tests properties that must hold for any input,
 * instead of comparing with stored results. Each check returns an empty string when its properties
 * hold, or a short message for the first one that breaks. Most make a round trip: parse the input,
 * rebuild plain text from the result, parse that and compare. Some also wrap the input in a valid
 * message, so the accepting path runs even when the raw bytes are refused. No results are kept
 * between calls, so the checks can run in any order.
 */
#include "tests/net/fuzz/fuzz_targets.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "net/download_plan.h"
#include "net/http_parse.h"
#include "net/proxy.h"
#include "net/reply_unpack.h"
#include "net/url.h"

namespace gc {

namespace {

// Passing the size keeps NUL bytes inside the string instead of ending it there.
std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Each byte becomes one wide character from 0 to 255; nothing is decoded as UTF-8.
std::wstring Wide(const uint8_t* data, size_t size) { return std::wstring(data, data + size); }

bool HasUpperAscii(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c >= L'A' && c <= L'Z') return true;
  }
  return false;
}

// Decodes `body` as a chunked body handed over in pieces of `piece_size` bytes.
bool DecodeInPieces(const std::string& body, size_t piece_size, std::string* out) {
  // Captured by reference, so the position carries over from one callback call to the next.
  size_t pos = 0;
  return DecodeChunked(
      [&](std::string& piece) {
        if (pos >= body.size()) return false;
        // substr shortens the last piece to what is left. `piece_size` must be at least 1, or
        // `pos` would never advance.
        piece = body.substr(pos, piece_size);
        pos += piece.size();
        return true;
      },
      out);
}

// Lower-case hex without leading zeros or line break: 26 gives "1a".
std::string HexLine(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%" PRIx64, value);
  return text;
}

}  // namespace

std::string CheckHeaderBlockInput(const uint8_t* data, size_t size) {
  std::string block = Bytes(data, size);
  HeaderMap headers;
  bool parsed = ParseHeaderLines(block, &headers);
  // Success depends only on a line break being present, even if no header was kept.
  if (parsed != (block.find("\r\n") != std::string::npos)) return "wrong result for the status line";
  std::string status = StatusLineOf(block);
  if (status.find("\r\n") != std::string::npos || block.compare(0, status.size(), status) != 0) {
    return "status line is not the first line";
  }
  int code = ParseStatusCode(status);
  if (code < -1000009 || code > 1000009) return "status code out of range";
  // A status line goes first so that the rebuilt headers start on the second line.
  std::string again_block = "HTTP/1.1 200 OK\r\n";
  for (const auto& header : headers) {
    const std::string& name = header.first;
    const std::string& value = header.second;
    // A colon in a name would move the split when the line is rebuilt: "a:b" would read back as
    // "a".
    if (name.empty() || name != LowerAscii(name) || name.find(':') != std::string::npos) {
      return "bad header name: " + name;
    }
    // Emptiness is tested before front() and back(), which are undefined on an empty string; the
    // name was already checked above.
    if (name.front() == ' ' || name.back() == ' ' || (!value.empty() && (value.front() == ' ' || value.back() == ' '))) {
      return "untrimmed header: " + name;
    }
    if (name.find("\r\n") != std::string::npos || value.find("\r\n") != std::string::npos) {
      return "line break inside a header: " + name;
    }
    // Any value read as Transfer-Encoding: a chunked body is a transfer-coded one.
    if (IsChunkedEncoding(value) && !HasTransferCoding(value)) return "chunked but not coded: " + value;
    again_block += name + ": " + value + "\r\n";
  }
  again_block += "\r\n";
  // What the parser kept must read back unchanged.
  HeaderMap again;
  ParseHeaderLines(again_block, &again);
  if (again != headers) return "parsed headers do not read back";
  // The result is dropped because arbitrary text has no expected length; the call only shows that
  // the parser survives it.
  ParseContentLength(block);
  if (size >= 8) {
    int64_t value = 0;
    // Reads eight bytes, highest first. The shift is done unsigned to avoid overflowing a signed
    // value, and a set top bit makes the result negative.
    for (int i = 0; i < 8; ++i) value = static_cast<int64_t>((static_cast<uint64_t>(value) << 8) | data[i]);
    const std::optional<int64_t> read = ParseContentLength(std::to_string(value));
    // The comparison binds tighter than `?:`. Values from 0 to the limit must read back exactly,
    // while negative or larger ones must give no value at all.
    if (value >= 0 && value <= 999999999999999999LL ? read != value : read.has_value())
      return "length does not read back";
  }
  return std::string();
}

std::string CheckChunkedInput(const uint8_t* data, size_t size) {
  if (size == 0) return std::string();
  // The first byte picks a piece size from 1 to 16 (0x1F gives 16), and the rest is the body.
  size_t piece_size = data[0] % 16 + 1;
  std::string body = Bytes(data + 1, size - 1);

  // Starting at -1 also catches a parser that reports success without storing a size.
  int64_t chunk_size = -1;
  std::string first_line = body.substr(0, body.find("\r\n"));
  if (ParseChunkSizeLine(first_line, &chunk_size) && (chunk_size < 0 || chunk_size > kMaxChunkSize)) {
    return "chunk size out of range";
  }

  // However the bytes arrive, the result is the same.
  std::string whole, split;
  // One more than the body's size delivers everything in one piece and stays above zero for an
  // empty body.
  bool whole_ok = DecodeInPieces(body, body.size() + 1, &whole);
  bool split_ok = DecodeInPieces(body, piece_size, &split);
  if (whole_ok != split_ok) return "result depends on how the body is split";
  // Compared after failures too, so the partial output must not depend on the split either.
  if (whole != split) return "data depends on how the body is split";
  if (whole.size() > body.size()) return "more data out than bytes in";
  if (whole_ok && whole.empty()) return "success without data";

  // The input's bytes as the data of a chunked body, in chunks of 1..7 bytes.
  std::string encoded;
  for (size_t pos = 0; pos < body.size();) {
    // The low three bits of the chunk's first byte plus one give 1 to 8 bytes, cut to what
    // remains.
    size_t n = std::min(body.size() - pos, static_cast<size_t>(body[pos] & 7) + 1);
    // Odd sizes carry an extension that the decoder must skip: a body of "cat" becomes "3;ext=1",
    // a line break, "cat" and another line break.
    encoded += HexLine(n) + (n % 2 ? ";ext=1" : "") + "\r\n" + body.substr(pos, n) + "\r\n";
    pos += n;
  }
  encoded += "0\r\n\r\n";
  std::string decoded;
  bool ok = DecodeInPieces(encoded, piece_size, &decoded);
  // An empty body encodes to the final zero chunk alone, which must be reported as a failure, in
  // line with the "success without data" check.
  if (ok != !body.empty() || decoded != body) return "encoded body does not decode";

  uint64_t value = 0;
  for (size_t i = 0; i < size && i < 4; ++i) value = value << 8 | data[i];
  // The mask keeps 31 bits, so every size up to 0x7FFFFFFF must be accepted by the parser.
  value &= 0x7FFFFFFF;
  if (!ParseChunkSizeLine(HexLine(value), &chunk_size) || chunk_size != static_cast<int64_t>(value)) {
    return "chunk size does not read back";
  }
  return std::string();
}

std::string CheckUrlInput(const uint8_t* data, size_t size) {
  std::wstring url = Wide(data, size);
  UrlParts parts;
  // Stale values show whether a failed split really resets the host and port.
  parts.host = L"stale";
  parts.port = 1;
  if (!SplitUrl(url, &parts)) {
    if (!parts.host.empty() || parts.port != 0) return "failure leaves a host or port";
    return std::string();
  }
  if (parts.host.empty() || parts.host.size() > 256 || parts.scheme.empty() || parts.scheme.size() > 32 ||
      parts.user.size() > 128 || parts.password.size() > 128 || parts.path.size() > 2048 ||
      parts.extra.size() > 2048) {
    return "a part is empty or over its limit";
  }
  // Indexing an empty wstring gives a null character, so this also rejects an empty path.
  if (parts.path[0] != L'/') return "path does not start with '/'";
  if (!parts.extra.empty() && parts.extra[0] != L'?' && parts.extra[0] != L'#') return "bad extra";
  // Putting the parts together again must split into the same parts.
  std::wstring again = parts.scheme + L"://";
  // A password without a user is rebuilt as ":password@", so either part is enough to need the
  // "@".
  if (!parts.user.empty() || !parts.password.empty()) {
    again += parts.user;
    if (!parts.password.empty()) again += L":" + parts.password;
    again += L"@";
  }
  again += parts.host;
  // Port 0 is left out, so a URL without a port must split to 0 again.
  if (parts.port != 0) again += L":" + std::to_wstring(parts.port);
  again += parts.path + parts.extra;
  UrlParts second;
  if (!SplitUrl(again, &second)) return "rebuilt URL does not split";
  if (second.scheme != parts.scheme || second.user != parts.user || second.password != parts.password ||
      second.host != parts.host || second.port != parts.port || second.path != parts.path ||
      second.extra != parts.extra) {
    return "rebuilt URL splits differently";
  }
  return std::string();
}

std::string CheckUnpackInput(const uint8_t* data, size_t size) {
  std::string packed = Bytes(data, size);
  const std::string sentinel = "untouched";
  std::string json = sentinel;
  if (!UnpackReply(packed, json)) {
    // A refused reply must leave the caller's string as it was.
    if (json != sentinel) return "failure changed the output";
  } else {
    // The first four bytes announce the length, highest first: 00 00 01 00 means 256. Reading them
    // here relies on UnpackReply refusing anything shorter. The result may be shorter than
    // announced, but not empty.
    uint32_t announced = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    if (json.empty() || json.size() > announced) return "result size outside the announced length";
  }
  // An empty input has nothing to round-trip, and `size - 1` below would wrap around.
  if (size == 0) return std::string();
  // The input packed by zlib itself must come back, and must not fit a smaller announcement.
  uLongf bound = compressBound(static_cast<uLong>(size));
  std::vector<Bytef> stream(bound);
  // compress replaces `bound` with the real stream length, which the append below uses.
  if (compress(stream.data(), &bound, data, static_cast<uLong>(size)) != Z_OK) return "zlib failed";
  std::string reply = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
  reply.append(reinterpret_cast<const char*>(stream.data()), bound);
  std::string out;
  if (!UnpackReply(reply, out) || out != packed) return "packed input does not come back";
  // For 300 bytes the header changes from 00 00 01 2C to 00 00 01 2B, so the stream unpacks to one
  // byte too many. A one-byte input would announce 0, and that outcome is not judged.
  uint32_t smaller = static_cast<uint32_t>(size - 1);
  reply[0] = char(smaller >> 24), reply[1] = char(smaller >> 16), reply[2] = char(smaller >> 8),
  reply[3] = char(smaller);
  if (UnpackReply(reply, out) && smaller != 0) return "stream longer than announced was accepted";
  return std::string();
}

std::string CheckProxyListInput(const uint8_t* data, size_t size) {
  std::wstring text = Wide(data, size);
  std::vector<std::wstring> pieces = SplitProxyList(text);
  std::wstring joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].find(L';') != std::wstring::npos) return "piece holds a separator";
    joined += (i ? L";" : L"") + pieces[i];
  }
  // One trailing separator may be lost, so "a;b;" can give two pieces, but the empty piece in
  // "a;;b" must be kept.
  if (joined != text && joined + L";" != text) return "pieces do not make up the text";
  std::wstring host;
  long port = 0;
  if (ParseProxyEntry(text, &host, &port)) {
    if (host.empty() || host.find(L':') != std::wstring::npos || text.compare(0, host.size() + 1, host + L":") != 0) {
      return "entry host is not the text before the first ':'";
    }
  }
  for (auto select : {SelectListedProxy, SelectDiscoveredProxy}) {
    // Cleared so that a host left by an earlier call cannot pass for this one's result.
    host.clear();
    if (select(text, &host, &port) && (host.empty() || HasUpperAscii(host))) {
      return "chosen proxy host is empty or not lower-cased";
    }
  }
  return std::string();
}

std::string CheckContentRangeInput(const uint8_t* data, size_t size) {
  const std::string text = Bytes(data, size);
  ContentRange range;
  if (!ParseContentRange(text, &range)) return std::string();
  if (range.first < 0 || range.last < range.first) return "range runs backwards";
  // -1 stands for an unknown total. `last` is inclusive, so 0-99 fits a total of 100 but not 99.
  if (range.total != -1 && (range.total < 0 || range.last >= range.total))
    return "range outside its total";
  // A parser that treats the text as a C string would stop at the NUL and overlook what follows.
  if (text.find('\0') != std::string::npos) return "accepted with bytes after a NUL";
  // The canonical text reads back the same.
  std::string again = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                      "/" + (range.total < 0 ? std::string("*") : std::to_string(range.total));
  ContentRange back;
  if (!ParseContentRange(again, &back) || back.first != range.first || back.last != range.last ||
      back.total != range.total) {
    return "canonical text does not read back";
  }
  return std::string();
}

std::string CheckRangeAnswerInput(const uint8_t* data, size_t size) {
  // Seven bytes set the fields, leaving at least one for the Content-Range text.
  if (size < 8) return std::string();
  // Small offsets, so that the fuzzer meets the exact matches often.
  RangeRequest request;
  request.file_size = data[0] % 64;
  request.next = data[1] % 64;
  request.end = data[2] % 64;
  request.single_unit = data[3] & 1;
  RangeReply reply;
  static const int kStatus[] = {200, 206, 416, 500};
  reply.status = kStatus[data[4] % 4];
  reply.chunked = data[5] & 1;
  // Gives -1 to 64, which covers every possible file size and one beyond.
  reply.content_length = data[6] % 66 - 1;  // -1: absent
  reply.content_range = Bytes(data + 7, size - 7);
  int64_t skip = -1;
  const RangeAnswer answer = JudgeRangeAnswer(request, reply, &skip);
  // The request is half-open: `next` is included, `end` is not, and at least one byte must be
  // wanted.
  const bool sane = request.next >= 0 && request.next < request.end &&
                    request.end <= request.file_size;
  // `skip` started at -1, so a refusal must actively set it to 0.
  if (answer == RangeAnswer::kRefuse) return skip == 0 ? std::string() : "skip on a refusal";
  if (!sane) return "bytes accepted for an impossible request";
  if (reply.chunked) return "chunked body accepted";
  // These answers rest on a 200 reply carrying the whole file. With `next` at 20, a single unit
  // must skip exactly 20 bytes; with several units, skipping is not allowed and kIgnoresRanges is
  // the answer.
  if (answer == RangeAnswer::kSkipThenWrite || answer == RangeAnswer::kIgnoresRanges ||
      (answer == RangeAnswer::kWrite && reply.status == 200)) {
    if (reply.status != 200 || reply.content_length != request.file_size)
      return "a whole-file answer of the wrong size or status";
    if (answer == RangeAnswer::kWrite && request.next != 0) return "whole file written mid-file";
    if (answer == RangeAnswer::kSkipThenWrite && (skip != request.next || !request.single_unit))
      return "wrong skip";
    if (answer == RangeAnswer::kIgnoresRanges && request.single_unit)
      return "one unit told to collapse";
    return std::string();
  }
  // A 206 written at the unit's next byte: exactly the bytes asked for.
  ContentRange range;
  if (reply.status != 206 || !ParseContentRange(reply.content_range, &range))
    return "written without a readable Content-Range";
  // Content-Range includes its last byte while `end` does not: next 10 and end 20 need 10-19 and,
  // if a length is given, 10.
  if (range.first != request.next || range.last != request.end - 1)
    return "written range is not the requested one";
  if (range.total != -1 && range.total != request.file_size) return "range of another file size";
  if (reply.content_length != -1 && reply.content_length != request.end - request.next)
    return "length does not match the range";
  return std::string();
}

std::string CheckLocationInput(const uint8_t* data, size_t size) {
  // The port, directory and query make it visible when too much or too little of the base is kept.
  const std::wstring base = L"http://base.example:8080/dir/file?q=1";
  const std::wstring location = Wide(data, size);
  const std::wstring next = ResolveLocation(base, location);
  if (location.empty()) return next.empty() ? std::string() : "empty location resolved";
  if (next.empty()) return "location lost";
  if (location.compare(0, 2, L"//") == 0) {
    if (next != L"http:" + location) return "scheme-relative location not on its own host";
  } else if (location[0] == L'/') {
    if (next != L"http://base.example:8080" + location) return "absolute path left the base";
  } else if (next.compare(0, 5, L"http:") != 0 && next != location) {
    // A relative name must end up under "http:", while a location with another scheme may only
    // come back unchanged.
    return "neither absolute nor on the base";
  }
  // Where the agent goes: a host taken from a relative location is the base's.
  UrlParts parts;
  // Splitting the result catches text that changes meaning once joined: "/@other/" must stay a
  // path and not turn the base's host into user information.
  if (location[0] == L'/' && location.compare(0, 2, L"//") != 0 && SplitUrl(next, &parts) &&
      (parts.host != L"base.example" || parts.port != 8080)) {
    return "a path-only location changed the host";
  }
  return std::string();
}

}  // namespace gc
