#include "net/http_parse.h"

#include <cstdio>

#include "base/base64.h"

namespace gc {
namespace {

std::string TrimSpaces(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string LowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsChunkedEncoding(const std::string& value) {
  std::string last;
  size_t begin = 0;
  while (begin <= value.size()) {
    size_t end = value.find(',', begin);
    if (end == std::string::npos) end = value.size();
    size_t first = value.find_first_not_of(" \t", begin);
    if (first != std::string::npos && first < end) {
      size_t after = value.find_last_not_of(" \t", end - 1) + 1;
      last = value.substr(first, after - first);
    }
    begin = end + 1;
  }
  return LowerAscii(last) == "chunked";
}

bool HasTransferCoding(const std::string& value) {
  return !value.empty() && LowerAscii(value) != "identity";
}

std::string StatusLineOf(const std::string& block) {
  size_t end = block.find("\r\n");
  return end == std::string::npos ? block : block.substr(0, end);
}

bool ParseHeaderLines(const std::string& block, HeaderMap* out) {
  out->clear();
  size_t pos = block.find("\r\n");
  if (pos == std::string::npos) return false;
  pos += 2;
  while (pos < block.size()) {
    size_t end = block.find("\r\n", pos);
    if (end == std::string::npos) break;
    std::string line = block.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = TrimSpaces(line.substr(0, colon));
    if (name.empty()) continue;
    (*out)[LowerAscii(name)] = TrimSpaces(line.substr(colon + 1));
  }
  return true;
}

int ParseStatusCode(const std::string& status_line) {
  size_t first = status_line.find(' ');
  if (first == std::string::npos) return 404;
  size_t second = status_line.find(' ', first + 1);
  if (second == std::string::npos) return 404;
  std::string code = status_line.substr(first + 1, second - first - 1);
  int value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < code.size() && (code[i] == '-' || code[i] == '+')) negative = code[i++] == '-';
  for (; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i) {
    if (value > 100000) break;  // no status code is this long; stop before overflow
    value = value * 10 + (code[i] - '0');
  }
  return negative ? -value : value;
}

std::optional<int64_t> ParseContentLength(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool ParseChunkSizeLine(const std::string& line, int64_t* size) {
  size_t i = line.find_first_not_of(" \t");
  *size = 0;
  if (i == std::string::npos) return true;
  if (line.compare(i, 2, "0x") == 0 || line.compare(i, 2, "0X") == 0) {
    if (i + 2 < line.size() && HexValue(line[i + 2]) >= 0) i += 2;
  }
  int64_t value = 0;
  for (; i < line.size(); ++i) {
    int digit = HexValue(line[i]);
    if (digit < 0) break;
    value = value * 16 + digit;
    if (value > kMaxChunkSize) return false;
  }
  *size = value;
  return true;
}

bool DecodeChunked(const std::function<bool(std::string&)>& next_piece, std::string* out,
                   int64_t max_body) {
  std::string buffer;
  std::string piece;
  auto append_piece = [&]() {
    if (!next_piece(piece) || piece.empty()) return false;
    buffer += piece;
    return true;
  };
  // The end of the line at the buffer's start. A buffer of kMaxChunkLine + 1
  // bytes may still end in the line's CR, so only a longer one fails: the
  // limit must not depend on how the peer split its writes.
  auto find_line_end = [&](size_t* eol) {
    while ((*eol = buffer.find("\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxChunkLine + 1) return false;
      if (!append_piece()) return false;
    }
    return *eol <= kMaxChunkLine;
  };
  if (!append_piece()) return false;
  for (;;) {
    size_t eol;
    if (!find_line_end(&eol)) return false;
    int64_t size = 0;
    if (!ParseChunkSizeLine(buffer.substr(0, eol), &size)) return false;
    buffer.erase(0, eol + 2);
    if (size <= 0) return !out->empty();
    if (size > max_body - static_cast<int64_t>(out->size())) return false;
    while (buffer.size() < static_cast<uint64_t>(size)) {
      if (!append_piece()) break;
    }
    if (buffer.size() < static_cast<uint64_t>(size)) return false;  // peer closed mid-chunk
    out->append(buffer, 0, static_cast<size_t>(size));
    buffer.erase(0, static_cast<size_t>(size));
    if (!find_line_end(&eol)) return false;
    buffer.erase(0, eol + 2);
    if (buffer.empty() && !append_piece()) return false;
  }
}

std::string BuildRequestHead(const std::string& request_line, const HeaderMap& headers,
                             const std::string& proxy_lines) {
  std::string text = request_line + "\r\n";
  for (const auto& header : headers) text += header.first + ": " + header.second + "\r\n";
  text += proxy_lines;
  text += "\r\n";
  return text;
}

std::string ProxyHeaderLines(const std::string& user, const std::string& password) {
  std::string lines = "Proxy-Connection: Keep-Alive\r\n";
  if (!user.empty() && !password.empty()) {
    std::string credentials = user + ":" + password;
    lines += "Proxy-Authorization: Basic " +
             Base64EncodeBytes(credentials.data(), credentials.size()) + "\r\n";
  }
  return lines;
}

bool RewriteRequestForProxy(std::string* request, const std::string& host, unsigned port,
                            const std::string& proxy_lines) {
  size_t terminator = request->find("\r\n\r\n");
  if (terminator == std::string::npos) return false;
  HeaderMap scratch;
  ParseHeaderLines(request->substr(0, terminator + 4), &scratch);
  auto found = scratch.find("host");
  std::string target_host = found != scratch.end() ? found->second : host;
  size_t slash = request->find('/');
  if (slash != std::string::npos && slash < terminator) {
    request->insert(slash, "http://" + target_host + ":" + std::to_string(port));
  }
  size_t first_eol = request->find("\r\n");
  request->insert(first_eol + 2, proxy_lines);
  return true;
}

}  // namespace gc
