// Byte-level HTTP/1.1 pieces of the agent: header blocks, status lines,
// Content-Length, chunked bodies, request text. Portable: no <windows.h>.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace gc {

// A response header block (status line through the empty line) larger than
// this is refused: a server cannot make the client buffer without end.
constexpr size_t kMaxHeaderBlock = 64 * 1024;
// A chunk-size line, or the line ending a chunk's data, longer than this is refused.
constexpr size_t kMaxChunkLine = 4096;
// A chunk larger than this is refused before anything is buffered for it.
constexpr int64_t kMaxChunkSize = 0x7FFFFFFF;

using HeaderMap = std::map<std::string, std::string>;

// Lower-cases ASCII letters only.
std::string LowerAscii(const std::string& text);

// Parses the header lines of `block` (everything after the first CR LF) into
// `out` (cleared first): lines without ':' or with an empty name are skipped,
// names and values lose surrounding spaces (not tabs), names are lower-cased,
// a later line replaces an earlier one. Returns false when `block` has no
// CR LF after the status line.
bool ParseHeaderLines(const std::string& block, HeaderMap* out);

// The status line of a header block: its text up to the first CR LF.
std::string StatusLineOf(const std::string& block);

// The decimal number between the first and second space; 404 when there are
// fewer than two spaces or the line is empty.
int ParseStatusCode(const std::string& status_line);

// The one reading of a Content-Length value, for the agent and the downloader: its
// number, or nothing when the text is empty or not a plain decimal number of at most
// 18 digits (no sign, no blanks, no trailing text: a length that could be read two
// ways is no length).
std::optional<int64_t> ParseContentLength(const std::string& text);

// The agent's reading of a Transfer-Encoding value: true when chunked is the final coding
// of the list (any letter case; blanks around items and empty items ignored), which is
// when the body is chunk-framed.
bool IsChunkedEncoding(const std::string& value);

// The downloader's reading: true when the value names any transfer coding (it is neither
// empty nor "identity" in any letter case). Such a body is not the file's bytes as they
// are stored, and its Content-Length does not frame it.
bool HasTransferCoding(const std::string& value);

// Reads a chunk-size line as hexadecimal (leading blanks and an optional 0x
// skipped, anything after the digits ignored, no digits = 0). False when the
// size overflows or exceeds kMaxChunkSize.
bool ParseChunkSizeLine(const std::string& line, int64_t* size);

// Decodes a chunked body, pulling pieces with `next_piece` (which fills its
// argument and returns false when nothing more can be had). Appends the data
// to `out`; true when the zero chunk arrived and `out` is not empty. Bad or
// oversize size lines fail without buffering the chunk, and so does a chunk that
// would take `out` past `max_body` bytes. Trailers are not read.
bool DecodeChunked(const std::function<bool(std::string&)>& next_piece, std::string* out,
                   int64_t max_body = kMaxChunkSize);

// Request text of the agent: request line, headers in map order, then the
// proxy lines (already terminated by CR LF, may be empty), then the empty line.
std::string BuildRequestHead(const std::string& request_line, const HeaderMap& headers,
                             const std::string& proxy_lines);

// The lines a request through a proxy carries: Proxy-Connection, and Basic
// Proxy-Authorization when both user and password are set.
std::string ProxyHeaderLines(const std::string& user, const std::string& password);

// Rewrites a complete request text for a proxy: absolute URI at the first '/'
// (host from the request's Host header, else `host`), proxy lines after the
// first CR LF. False when the text has no header terminator.
bool RewriteRequestForProxy(std::string* request, const std::string& host, unsigned port,
                            const std::string& proxy_lines);

}  // namespace gc
