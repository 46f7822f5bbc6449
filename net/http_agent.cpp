#include "net/http_agent.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "base/json.h"
#include "base/scoped_handle.h"
#include "base/text.h"
#include "net/http_parse.h"
#include "net/proxy.h"
#include "net/url.h"

namespace {

constexpr int kHeaderPiece = 4096;
constexpr int kMaxReceiveChunk = 0x200000;
// One socket receive of Read fills up to this much of the pending store, so that the
// downloader's 16 KiB pieces mostly come from memory: a wait and a receive cost
// milliseconds under some socket layers, whatever their size.
constexpr int kReadAhead = 256 * 1024;

// Narrow (ANSI code page) copy of a wide argument; null stays null.
class AnsiArg {
 public:
  explicit AnsiArg(const wchar_t* text)
      : text_(text ? ToNarrow(text, pool_, kCodePageAnsi) : nullptr) {}
  const char* get() const { return text_; }

 private:
  TextPool pool_;
  const char* text_;
};

std::wstring WideFromAnsi(const std::string& text) {
  TextPool pool;
  return ToWide(text.c_str(), pool, kCodePageAnsi);
}

int CountFormatted(const char* format, va_list args) { return vsnprintf(nullptr, 0, format, args); }
int CountFormatted(const wchar_t* format, va_list args) { return _vscwprintf(format, args); }
void PrintFormatted(char* out, size_t size, const char* format, va_list args) {
  vsnprintf(out, size, format, args);
}
void PrintFormatted(wchar_t* out, size_t size, const wchar_t* format, va_list args) {
  _vsnwprintf(out, size, format, args);
  out[size - 1] = L'\0';  // _vsnwprintf leaves a full buffer unterminated
}

// printf-style text of either width into `out` (terminated); false when the format fails.
template <typename Char>
bool FormatText(const Char* format, va_list args, std::vector<Char>* out) {
  va_list count_args;
  va_copy(count_args, args);
  const int length = CountFormatted(format, count_args);
  va_end(count_args);
  if (length < 0) return false;
  out->assign(static_cast<size_t>(length) + 1, Char());
  PrintFormatted(out->data(), out->size(), format, args);
  return true;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool Empty(const char* text) { return !text || !*text; }

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

long ILite::AddRef() { return InterlockedIncrement(&ref_count_); }

long ILite::Release() {
  LONG left = InterlockedDecrement(&ref_count_);
  if (left <= 0) {
    delete this;
    return 0;
  }
  return left;
}

struct CHttpAgent::OneCall {
  Method method;
  std::string* out;
  const std::string* body;
  const wchar_t* file_path;
  HttpProgressCallback callback;
  void* user;
  const HttpExtraHeaders* extra_headers;
};

CHttpAgent::CHttpAgent() {
  WSADATA data;
  wsa_started_ = WSAStartup(MAKEWORD(2, 0), &data) == 0;
  std::string settings = ReadProxySettings();
  if (settings.empty()) return;
  JValue value;
  if (!ParseJson(settings.c_str(), value) || !value.HasMember("type")) return;
  int type = value.Get("type").ToInt();
  if (type != 0 && type != 1) return;
  SetProxy(value.Get("host").ToText(), static_cast<unsigned short>(value.Get("port").ToInt()),
           value.Get("user").ToText(), value.Get("password").ToText(),
           value.Get("domain").ToText(), value.Get("pac").ToBool());
}

CHttpAgent::~CHttpAgent() {
  // Nobody else uses a dying agent: its handle is closed whichever thread ends it.
  CloseSocket(true);
  if (wsa_started_) WSACleanup();
}

void CHttpAgent::Reset() {
  // The thread that starts a request owns its socket from here on.
  CloseSocket(true);
  owner_thread_ = GetCurrentThreadId();
  request_line_.clear();
  status_line_.clear();
  pending_.clear();
  pending_at_ = 0;
  raw_headers_.clear();
  request_headers_.clear();
  response_headers_.clear();
  headers_read_ = false;
  request_start_ = GetTickCount();
}

void CHttpAgent::Close() { CloseSocket(GetCurrentThreadId() == owner_thread_); }

// Another thread only shuts the connection down, which wakes the owner's wait; the
// handle stays open until the owner closes it, so the owner never waits on or reads
// from a handle value the system has meanwhile given to another socket.
void CHttpAgent::CloseSocket(bool owner) {
  std::lock_guard<std::mutex> hold(socket_lock_);
  if (!socket_) return;
  if (!owner) {
    aborted_ = true;
    shutdown(socket_.get(), SD_BOTH);
    return;
  }
  aborted_ = false;
  socket_.reset();
}

bool CHttpAgent::OpenSocket() {
  std::lock_guard<std::mutex> hold(socket_lock_);
  socket_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  return socket_.valid();
}

SOCKET CHttpAgent::NativeSocket() const {
  std::lock_guard<std::mutex> hold(socket_lock_);
  return socket_.get();
}

bool CHttpAgent::Connect() {
  SOCKET s = socket_.get();
  if (s == INVALID_SOCKET) return false;
  const std::string& host = ProxyInForce() ? proxy_.host : target_host_;
  unsigned short port = ProxyInForce() ? proxy_.port : target_port_;
  if (host.empty()) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (IsAsciiLetter(host.front()) || IsAsciiLetter(host.back())) {
    hostent* entry = gethostbyname(host.c_str());
    if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0]) {
      return false;
    }
    memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof(address.sin_addr));
  } else {
    address.sin_addr.s_addr = inet_addr(host.c_str());
    if (address.sin_addr.s_addr == INADDR_NONE) return false;
  }
  u_long non_blocking = 1;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
    Close();
    return false;
  }
  return true;
}

bool CHttpAgent::WaitReady(SOCKET s, bool write) {
  int64_t wait_ms = static_cast<int64_t>(timeout_) * 1000;
  if (deadline_seconds_ > 0) {
    const int64_t left = static_cast<int64_t>(deadline_seconds_) * 1000 -
                         static_cast<int64_t>(static_cast<DWORD>(GetTickCount() - request_start_));
    if (left <= 0) return false;
    if (left < wait_ms) wait_ms = left;
  }
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait = {static_cast<long>(wait_ms / 1000), static_cast<long>(wait_ms % 1000) * 1000};
  return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &wait) > 0;
}

// Sends everything, waiting up to the timeout for each chunk the socket takes.
// A non-blocking socket may take a large buffer in several parts.
int CHttpAgent::SendAll(const char* data, int count) {
  int sent = 0;
  while (sent < count) {
    SOCKET s = socket_.get();
    if (s == INVALID_SOCKET || aborted_) return -1;
    if (!WaitReady(s, true)) return -1;
    int n = send(s, data + sent, count - sent, 0);
    if (n <= 0) return -1;
    sent += n;
  }
  return sent;
}

int CHttpAgent::ReceiveOnce(char* buffer, int size) {
  SOCKET s = socket_.get();
  if (s == INVALID_SOCKET || aborted_) return -1;
  if (!WaitReady(s, false)) return -1;
  return recv(s, buffer, size, 0);
}

std::string CHttpAgent::ProxyLines() const {
  return ProxyInForce() ? gc::ProxyHeaderLines(proxy_.user, proxy_.password) : std::string();
}

bool CHttpAgent::SendRawRequest(const wchar_t* host, unsigned short port, std::string& request) {
  return SendRawRequest(AnsiArg(host).get(), port, request);
}

bool CHttpAgent::SendRawRequest(const char* host, unsigned short port, std::string& request) {
  Reset();
  target_port_ = port;
  target_host_ = host ? host : "";
  OpenSocket();
  if (!Connect()) return false;
  if (ProxyInForce() && !gc::RewriteRequestForProxy(&request, target_host_, port, ProxyLines())) {
    return false;
  }
  return SendAll(request.data(), static_cast<int>(request.size())) ==
         static_cast<int>(request.size());
}

bool CHttpAgent::OpenRequest(const wchar_t* host, unsigned short port, const wchar_t* method,
                             const wchar_t* path, const wchar_t* version) {
  return OpenRequest(AnsiArg(host).get(), port, AnsiArg(method).get(), AnsiArg(path).get(),
                     AnsiArg(version).get());
}

bool CHttpAgent::OpenRequest(const char* host, unsigned short port, const char* method,
                             const char* path, const char* version) {
  Reset();
  if (Empty(host) || Empty(method) || Empty(path) || Empty(version)) return false;
  target_port_ = port;
  target_host_ = host;
  if (discover_proxy_) {
    proxy_.host.clear();
    if (auto found = DiscoverProxy(std::string("http://") + host + path)) {
      proxy_.host = found->host;
      proxy_.port = found->port;
    }
  }
  if (ProxyInForce()) {
    request_line_ = std::string(method) + " http://" + host + ":" + std::to_string(port) + path +
                    " " + version;
  } else {
    request_line_ = std::string(method) + " " + path + " " + version;
  }
  return OpenSocket();
}

bool CHttpAgent::AddHeader(const wchar_t* name, const wchar_t* value) {
  return AddHeader(AnsiArg(name).get(), AnsiArg(value).get());
}

bool CHttpAgent::AddHeader(const char* name, const char* value) {
  request_headers_[name ? name : ""] = value ? value : "";
  return true;
}

bool CHttpAgent::AddHeaderFormat(const wchar_t* name, const wchar_t* format, ...) {
  if (!name || !*name || !format || !*format) return false;
  va_list args;
  va_start(args, format);
  std::vector<wchar_t> value;
  const bool formatted = FormatText(format, args, &value);
  va_end(args);
  return formatted && AddHeader(name, value.data());
}

bool CHttpAgent::AddHeaderFormat(const char* name, const char* format, ...) {
  if (!name || !*name || !format || !*format) return false;
  va_list args;
  va_start(args, format);
  std::vector<char> value;
  const bool formatted = FormatText(format, args, &value);
  va_end(args);
  return formatted && AddHeader(name, value.data());
}

bool CHttpAgent::SendHeaders() {
  if (!Connect()) return false;
  std::string text = gc::BuildRequestHead(request_line_, request_headers_, ProxyLines());
  return SendAll(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

bool CHttpAgent::SendBody(const char* data, int count) {
  if (count < 0 || (count > 0 && !data)) return false;
  if (count == 0) return true;
  return SendAll(data, count) == count;
}

// Appends received pieces to `buffer` until it holds the header terminator.
// Fails when the peer closes, times out, or the block outgrows its bound.
bool CHttpAgent::ReadHeaderBlock(std::string& buffer) {
  char piece[kHeaderPiece];
  size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > gc::kMaxHeaderBlock) return false;
    int n = ReceiveOnce(piece, sizeof(piece));
    if (n <= 0) return false;
    buffer.append(piece, static_cast<size_t>(n));
  }
  if (end + 4 > gc::kMaxHeaderBlock) return false;
  raw_headers_ = buffer.substr(0, end + 4);
  pending_ = buffer.substr(end + 4);
  pending_at_ = 0;
  return true;
}

bool CHttpAgent::ParseHeaderBlock() {
  status_line_ = gc::StatusLineOf(raw_headers_);
  if (!gc::ParseHeaderLines(raw_headers_, &response_headers_)) return false;
  headers_read_ = true;
  return true;
}

bool CHttpAgent::ReceiveHeaders() {
  if (headers_read_ || !raw_headers_.empty()) return false;
  std::string buffer;
  if (!ReadHeaderBlock(buffer)) return false;
  return ParseHeaderBlock();
}

bool CHttpAgent::ReceiveNextHeaders() {
  response_headers_.clear();
  raw_headers_.clear();
  CompactPending();
  std::string buffer;
  buffer.swap(pending_);
  if (!ReadHeaderBlock(buffer)) return false;
  return ParseHeaderBlock();
}

void CHttpAgent::CompactPending() {
  if (pending_at_ == 0) return;
  pending_.erase(0, pending_at_);
  pending_at_ = 0;
}

int CHttpAgent::Read(char* buffer, int size) {
  if (!buffer || size <= 0) return -1;
  if (pending_at_ >= pending_.size() && size < kReadAhead) {
    // Nothing pending: one receive into the pending store, which keeps its capacity
    // from one fill to the next.
    pending_.resize(kReadAhead);
    const int n = ReceiveOnce(&pending_[0], kReadAhead);
    pending_.resize(n > 0 ? static_cast<size_t>(n) : 0);
    pending_at_ = 0;
    if (n <= 0) return n;
  }
  const size_t available = pending_.size() - pending_at_;
  if (available == 0) return ReceiveOnce(buffer, size);
  const size_t count = available > static_cast<size_t>(size) ? static_cast<size_t>(size)
                                                             : available;
  memcpy(buffer, pending_.data() + pending_at_, count);
  pending_at_ += count;
  if (pending_at_ == pending_.size()) {
    pending_.clear();
    pending_at_ = 0;
  }
  return static_cast<int>(count);
}

bool CHttpAgent::ReceiveSome(std::string& out) {
  out.clear();
  if (pending_at_ < pending_.size()) {
    CompactPending();
    out.swap(pending_);
    return true;
  }
  pending_.clear();
  pending_at_ = 0;
  out.resize(static_cast<size_t>(receive_chunk_));
  int n = ReceiveOnce(&out[0], receive_chunk_);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return !out.empty();
}

int CHttpAgent::GetStatusCode() { return gc::ParseStatusCode(status_line_); }

int64_t CHttpAgent::GetContentLength() {
  return gc::ParseContentLength(GetHeader("Content-Length")).value_or(0);
}

std::wstring CHttpAgent::GetHeader(const wchar_t* name) {
  if (!name || !*name) return std::wstring();
  return WideFromAnsi(GetHeader(AnsiArg(name).get()));
}

const std::string& CHttpAgent::GetHeader(const char* name) {
  if (!name || !*name) return EmptyText();
  auto found = response_headers_.find(gc::LowerAscii(name));
  return found == response_headers_.end() ? EmptyText() : found->second;
}

bool CHttpAgent::GetHeaders(HttpHeaderMap& out) {
  if (&out != &response_headers_) out = response_headers_;
  return true;
}

bool CHttpAgent::GetRawHeaders(std::string& out) {
  out = raw_headers_;
  return !out.empty();
}

bool CHttpAgent::SetTimeout(int seconds) {
  timeout_ = seconds;
  return true;
}

bool CHttpAgent::SetBufferSize(int bytes) {
  if (bytes > kMaxReceiveChunk || bytes <= 0) return false;
  receive_chunk_ = bytes;
  return true;
}

bool CHttpAgent::SetProxy(const char* host, unsigned short port, const char* user,
                          const char* password, const char* domain, bool discover) {
  proxy_.host = host ? host : "";
  proxy_.port = port;
  proxy_.user = user ? user : "";
  proxy_.password = password ? password : "";
  proxy_.domain = domain ? domain : "";
  discover_proxy_ = discover;
  proxy_.enabled = true;
  return true;
}

CHttpAgent::ProxyChoice CHttpAgent::GetProxyChoice() const { return proxy_; }

void CHttpAgent::SetProxyChoice(const ProxyChoice& choice) {
  proxy_ = choice;
  discover_proxy_ = false;
}

bool CHttpAgent::SendRequest() { return SendHeaders() && ReceiveHeaders(); }

bool CHttpAgent::ReceiveBodyImpl(std::string& out, bool exact) {
  out.clear();
  // The limit keeps a hostile length far from what the process can hold; an allocation
  // that still fails is a failed request, never an exception out of the agent.
  try {
    if (gc::IsChunkedEncoding(GetHeader("Transfer-Encoding"))) {
      if (gc::DecodeChunked([this](std::string& piece) { return ReceiveSome(piece); }, &out,
                            kMaxBodyBytes)) {
        return true;
      }
      out.clear();
      return false;
    }
    const std::optional<int64_t> declared = gc::ParseContentLength(GetHeader("Content-Length"));
    if (!declared) return false;
    const int64_t length = *declared;
    if (length > kMaxBodyBytes) return false;
    std::string piece;
    while (static_cast<int64_t>(out.size()) < length) {
      if (!ReceiveSome(piece)) {
        out.clear();  // cut short: none of it is the body
        return false;
      }
      out += piece;
    }
    if (exact && static_cast<int64_t>(out.size()) > length) {
      CompactPending();
      pending_ = out.substr(static_cast<size_t>(length)) + pending_;
      out.resize(static_cast<size_t>(length));
    }
    return true;
  } catch (const std::bad_alloc&) {
    std::string().swap(out);
    return false;
  }
}

bool CHttpAgent::ReceiveBody(std::string& out) { return ReceiveBodyImpl(out, false); }

bool CHttpAgent::ReceiveBodyExact(std::string& out) { return ReceiveBodyImpl(out, true); }

// The Content-Length transfer loop shared by ReceiveToFile (file open) and
// ReceiveWithCallback (no file). The first callback has already agreed.
bool CHttpAgent::ReceiveCounted(HANDLE file, HttpProgressCallback callback, void* user) {
  int64_t total = GetContentLength();
  int64_t received = 0;
  int speed = 0;
  DWORD last = GetTickCount();
  std::string piece;
  while (received < total) {
    if (!ReceiveSome(piece)) break;
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      if (!WriteFile(file, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) ||
          written != piece.size()) {
        return false;
      }
    }
    received += static_cast<int64_t>(piece.size());
    if (callback) {
      DWORD now = GetTickCount();
      DWORD elapsed = now - last;
      if (elapsed != 0) {
        speed = static_cast<int>(static_cast<int64_t>(piece.size()) * 1000 / elapsed);
      }
      int percent = static_cast<int>(received * 100 / total);
      if (!callback(percent, speed, piece.data(), static_cast<int>(piece.size()), received, total,
                    user)) {
        return false;
      }
      last = GetTickCount();
    }
  }
  if (received < total) {
    if (callback) callback(-1, 0, nullptr, 0, received, total, user);
    return false;
  }
  return true;
}

bool CHttpAgent::ReceiveToFile(const wchar_t* file_path, HttpProgressCallback callback,
                               void* user) {
  int64_t total = GetContentLength();
  if (total <= 0 || !file_path) return false;
  if (callback && !callback(0, 0, nullptr, 0, 0, total, user)) return false;
  gc::ScopedFile file(CreateFileW(file_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  return ReceiveCounted(file.get(), callback, user);
}

bool CHttpAgent::ReceiveWithCallback(HttpProgressCallback callback, void* user) {
  if (!callback) return false;
  int64_t total = GetContentLength();
  if (total <= 0) return false;
  if (!callback(0, 0, nullptr, 0, 0, total, user)) return false;
  return ReceiveCounted(INVALID_HANDLE_VALUE, callback, user);
}

bool CHttpAgent::RunOneCall(const wchar_t* host, unsigned short port, const wchar_t* path,
                            const OneCall& call, int hops) {
  if (call.out) call.out->clear();
  const wchar_t* method = call.method == Method::kPost ? L"POST" : L"GET";
  OpenRequest(host, port, method, path, L"HTTP/1.1");
  AddHeader("Accept", "*/*");
  AddHeader("User-Agent", "CHttpAgent");
  AddHeader(L"Host", host);
  if (call.method == Method::kPost) {
    AddHeaderFormat("Content-Length", "%ld", static_cast<long>(call.body->size()));
  }
  if (call.extra_headers) {
    for (const auto& header : *call.extra_headers) {
      AddHeader(header.first.c_str(), header.second.c_str());
    }
  }
  bool sent;
  if (call.method == Method::kPost) {
    sent = SendHeaders() &&
           SendBody(call.body->data(), static_cast<int>(call.body->size())) && ReceiveHeaders();
  } else {
    sent = SendRequest();
  }
  if (!sent) {
    Close();
    return false;
  }
  int status = GetStatusCode();
  if (status == 200) {
    // Only the whole body counts: a cut one is a failed request.
    const bool whole = call.method == Method::kDownload
                           ? ReceiveToFile(call.file_path, call.callback, call.user)
                           : ReceiveBody(*call.out);
    Close();
    return whole;
  }
  if (status >= 300 && status <= 399) {
    std::wstring location = GetHeader(L"Location");
    Close();
    if (location.empty() || hops >= kMaxRedirects) return false;
    // The downloader's resolver: "//host/path" goes to that host, "/path" and relative
    // texts stay on the server that sent them.
    const std::wstring base =
        L"http://" + std::wstring(host) + L":" + std::to_wstring(port) + std::wstring(path);
    gc::UrlParts parts;
    if (!SplitUrl(gc::ResolveLocation(base, location), &parts)) return false;
    std::wstring next_path = parts.path + parts.extra;
    std::wstring next_host = parts.host;
    return RunOneCall(next_host.c_str(), parts.port, next_path.c_str(), call, hops + 1);
  }
  Close();
  return false;
}

bool CHttpAgent::DownloadFile(const wchar_t* host, unsigned short port, const wchar_t* path,
                              const wchar_t* file_path, HttpProgressCallback callback, void* user,
                              const HttpExtraHeaders* extra_headers) {
  OneCall call = {Method::kDownload, nullptr, nullptr, file_path, callback, user, extra_headers};
  return RunOneCall(host, port, path, call, 0);
}

bool CHttpAgent::HttpGet(const wchar_t* host, unsigned short port, const wchar_t* path,
                         std::string& out, const HttpExtraHeaders* extra_headers) {
  OneCall call = {Method::kGet, &out, nullptr, nullptr, nullptr, nullptr, extra_headers};
  return RunOneCall(host, port, path, call, 0);
}

bool CHttpAgent::HttpPost(const wchar_t* host, unsigned short port, const wchar_t* path,
                          const std::string& body, std::string& out,
                          const HttpExtraHeaders* extra_headers) {
  OneCall call = {Method::kPost, &out, &body, nullptr, nullptr, nullptr, extra_headers};
  return RunOneCall(host, port, path, call, 0);
}
