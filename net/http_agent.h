// The setup program's own HTTP/1.1 client: plain HTTP over one socket per
// request, optionally through an HTTP proxy taken from the user's settings.
//
// A caller either uses the one-call operations (HttpGet, HttpPost,
// DownloadFile: open, send, read, close, follow redirects) or drives the
// steps itself: OpenRequest, AddHeader..., SendRequest (or SendHeaders,
// SendBody, ReceiveHeaders), GetStatusCode/GetHeader/GetContentLength, the
// body through Read, ReceiveSome or one body operation, then Close.
// OpenRequest and SendRawRequest reset the agent, so one agent can carry
// several requests in turn. The virtual slot order is fixed; do not reorder.
//
// Threading: one thread drives an agent (the one that last called OpenRequest or
// SendRawRequest owns its socket); AddRef/Release may come from any thread, and Close
// may be called from another thread to abort a transfer: that only shuts the
// connection down, and the owner's next Close (or the destructor) closes the handle.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "base/scoped_handle.h"
#include "gc_settings.h"

// Progress of a body transfer: percent (-1 in the final call after a short
// body), bytes per second, the bytes just received (may be null) and their
// count, bytes received so far, total announced by Content-Length, the
// caller's value. Return non-zero to go on, zero to stop.
typedef int (*HttpProgressCallback)(int percent, int speed, const char* data, int count,
                                    int64_t received, int64_t total, void* user);

// Extra request headers of the one-call operations (wide name -> wide value).
typedef std::map<std::wstring, std::wstring> HttpExtraHeaders;
// Response header map: lower-case names. Request header map: names as given.
typedef std::map<std::string, std::string> HttpHeaderMap;

// Reference-counted root. A new object starts at 0; whoever creates it on the
// heap calls AddRef once (gc::MakeLite does, and gc::ScopedLite holds that
// reference). Stack objects are never counted.
class ILite {
 public:
  virtual ~ILite() {}
  virtual long AddRef();
  // Decrements; at zero or below deletes the object and returns 0.
  virtual long Release();

 protected:
  ILite() : ref_count_(0) {}

 private:
  volatile LONG ref_count_;
};

namespace gc {

// One counted reference, released when the owner lets go.
template <typename T>
struct ReleasePolicy {
  static T* Invalid() { return nullptr; }
  static void Close(T* object) { object->Release(); }
};
template <typename T>
using ScopedLite = ScopedHandle<ReleasePolicy<T>>;

// A new heap object holding the one reference its creator owns.
template <typename T>
ScopedLite<T> MakeLite() {
  T* object = new T();
  object->AddRef();
  return ScopedLite<T>(object);
}

struct SocketPolicy {
  static SOCKET Invalid() { return INVALID_SOCKET; }
  static void Close(SOCKET s) { ::closesocket(s); }
};
using ScopedSocket = ScopedHandle<SocketPolicy>;

}  // namespace gc

class IHttpAgent : public ILite {
 public:
  // Sends a caller-built request (rewritten in place when a proxy is in force).
  virtual bool SendRawRequest(const wchar_t* host, unsigned short port, std::string& request) = 0;
  virtual bool SendRawRequest(const char* host, unsigned short port, std::string& request) = 0;
  // Resets the agent, builds the request line and creates the socket.
  virtual bool OpenRequest(const wchar_t* host, unsigned short port, const wchar_t* method,
                           const wchar_t* path, const wchar_t* version) = 0;
  virtual bool OpenRequest(const char* host, unsigned short port, const char* method,
                           const char* path, const char* version) = 0;
  // Sets (or replaces) one request header. Always true.
  virtual bool AddHeader(const wchar_t* name, const wchar_t* value) = 0;
  virtual bool AddHeader(const char* name, const char* value) = 0;
  // printf-style value; false when name or format is missing or empty.
  virtual bool AddHeaderFormat(const wchar_t* name, const wchar_t* format, ...) = 0;
  virtual bool AddHeaderFormat(const char* name, const char* format, ...) = 0;
  // Connects and sends the request line and headers in one send.
  virtual bool SendHeaders() = 0;
  // True when all `count` bytes were accepted.
  virtual bool SendBody(const char* data, int count) = 0;
  // Reads the response headers; false when already read since the last reset.
  virtual bool ReceiveHeaders() = 0;
  // Reads the headers of a following response on the same connection.
  virtual bool ReceiveNextHeaders() = 0;
  // Writes a Content-Length body to a file. A callback refusing its first
  // call means no file is created.
  virtual bool ReceiveToFile(const wchar_t* file_path, HttpProgressCallback callback, void* user) = 0;
  virtual bool ReceiveWithCallback(HttpProgressCallback callback, void* user) = 0;
  // Whole body (Content-Length or chunked) into `out`.
  virtual bool ReceiveBody(std::string& out) = 0;
  // As ReceiveBody, but bytes past Content-Length stay pending.
  virtual bool ReceiveBodyExact(std::string& out) = 0;
  // Pending bytes first, else one socket receive. -1 on error or time-out.
  virtual int Read(char* buffer, int size) = 0;
  // Next piece of body bytes; false when nothing came.
  virtual bool ReceiveSome(std::string& out) = 0;
  // Status code; 404 when there is no usable status line.
  virtual int GetStatusCode() = 0;
  // Content-Length, 0 when absent or not numeric.
  virtual int64_t GetContentLength() = 0;
  // Response header by name (any case); empty when absent. The narrow
  // reference stays valid until the next reset.
  virtual std::wstring GetHeader(const wchar_t* name) = 0;
  virtual const std::string& GetHeader(const char* name) = 0;
  virtual bool GetHeaders(HttpHeaderMap& out) = 0;
  virtual bool GetRawHeaders(std::string& out) = 0;
  // Closes the socket. From another thread than the owner it shuts the connection
  // down instead (waking the owner's wait); the owner closes the handle.
  virtual void Close() = 0;
  virtual bool SetTimeout(int seconds) = 0;
  // Refused above 2 MiB.
  virtual bool SetBufferSize(int bytes) = 0;
  virtual bool SetProxy(const char* host, unsigned short port, const char* user,
                        const char* password, const char* domain, bool discover) = 0;
  // SendHeaders, then ReceiveHeaders.
  virtual bool SendRequest() = 0;
  // GET into a file, following redirects; true on status 200.
  virtual bool DownloadFile(const wchar_t* host, unsigned short port, const wchar_t* path,
                            const wchar_t* file_path, HttpProgressCallback callback, void* user,
                            const HttpExtraHeaders* extra_headers) = 0;
  // GET into memory, following redirects.
  virtual bool HttpGet(const wchar_t* host, unsigned short port, const wchar_t* path,
                       std::string& out, const HttpExtraHeaders* extra_headers) = 0;
  // POST from memory into memory, following redirects (the body is sent again).
  virtual bool HttpPost(const wchar_t* host, unsigned short port, const wchar_t* path,
                        const std::string& body, std::string& out,
                        const HttpExtraHeaders* extra_headers) = 0;
};

class CHttpAgent : public IHttpAgent {
 public:
  CHttpAgent();
  ~CHttpAgent() override;
  CHttpAgent(const CHttpAgent&) = delete;
  CHttpAgent& operator=(const CHttpAgent&) = delete;

  bool SendRawRequest(const wchar_t* host, unsigned short port, std::string& request) override;
  bool SendRawRequest(const char* host, unsigned short port, std::string& request) override;
  bool OpenRequest(const wchar_t* host, unsigned short port, const wchar_t* method,
                   const wchar_t* path, const wchar_t* version) override;
  bool OpenRequest(const char* host, unsigned short port, const char* method, const char* path,
                   const char* version) override;
  bool AddHeader(const wchar_t* name, const wchar_t* value) override;
  bool AddHeader(const char* name, const char* value) override;
  bool AddHeaderFormat(const wchar_t* name, const wchar_t* format, ...) override;
  bool AddHeaderFormat(const char* name, const char* format, ...) override;
  bool SendHeaders() override;
  bool SendBody(const char* data, int count) override;
  bool ReceiveHeaders() override;
  bool ReceiveNextHeaders() override;
  bool ReceiveToFile(const wchar_t* file_path, HttpProgressCallback callback, void* user) override;
  bool ReceiveWithCallback(HttpProgressCallback callback, void* user) override;
  bool ReceiveBody(std::string& out) override;
  bool ReceiveBodyExact(std::string& out) override;
  int Read(char* buffer, int size) override;
  bool ReceiveSome(std::string& out) override;
  int GetStatusCode() override;
  int64_t GetContentLength() override;
  std::wstring GetHeader(const wchar_t* name) override;
  const std::string& GetHeader(const char* name) override;
  bool GetHeaders(HttpHeaderMap& out) override;
  bool GetRawHeaders(std::string& out) override;
  void Close() override;
  bool SetTimeout(int seconds) override;
  bool SetBufferSize(int bytes) override;
  bool SetProxy(const char* host, unsigned short port, const char* user, const char* password,
                const char* domain, bool discover) override;
  bool SendRequest() override;
  bool DownloadFile(const wchar_t* host, unsigned short port, const wchar_t* path,
                    const wchar_t* file_path, HttpProgressCallback callback, void* user,
                    const HttpExtraHeaders* extra_headers) override;
  bool HttpGet(const wchar_t* host, unsigned short port, const wchar_t* path, std::string& out,
               const HttpExtraHeaders* extra_headers) override;
  bool HttpPost(const wchar_t* host, unsigned short port, const wchar_t* path,
                const std::string& body, std::string& out,
                const HttpExtraHeaders* extra_headers) override;

  // Longest time a request may take from OpenRequest (or SendRawRequest) to its last
  // byte, whatever the per-wait time-out; 0 for none. Not a virtual: the slots are fixed.
  void SetDeadline(int seconds) { deadline_seconds_ = seconds < 0 ? 0 : seconds; }
  // The proxy decision of the latest request (settings, or what discovery found for its
  // URL), so that further requests to the same URL can skip the discovery.
  struct ProxyChoice {
    bool enabled = false;
    std::string host, user, password, domain;
    unsigned short port = 0;
  };
  ProxyChoice GetProxyChoice() const;
  // Uses an earlier request's decision for the same URL; no discovery runs.
  void SetProxyChoice(const ProxyChoice& choice);
  // The connection's handle (INVALID_SOCKET when closed), for diagnostics.
  SOCKET NativeSocket() const;
  // Longest redirect chain the one-call operations follow.
  static constexpr int kMaxRedirects = 10;
  // Largest body ReceiveBody and the one-call operations hold in memory.
  static constexpr int64_t kMaxBodyBytes = gc_settings::kMaxBodyBytes;

 private:
  enum class Method { kGet, kPost, kDownload };
  struct OneCall;
  bool RunOneCall(const wchar_t* host, unsigned short port, const wchar_t* path,
                  const OneCall& call, int hops);
  void Reset();
  void CloseSocket(bool owner);
  // Creates the request's socket (the owner, after Reset); false when that fails.
  bool OpenSocket();
  // Drops the pending bytes already handed out by Read.
  void CompactPending();
  bool Connect();
  bool ProxyInForce() const { return proxy_.enabled && !proxy_.host.empty(); }
  std::string ProxyLines() const;
  bool ReadHeaderBlock(std::string& buffer);
  bool ParseHeaderBlock();
  // Waits for the socket to be readable or writable within the time-out and what is
  // left of the deadline.
  bool WaitReady(SOCKET s, bool write);
  int SendAll(const char* data, int count);
  int ReceiveOnce(char* buffer, int size);
  bool ReceiveBodyImpl(std::string& out, bool exact);
  bool ReceiveCounted(HANDLE file, HttpProgressCallback callback, void* user);

  unsigned short target_port_ = 0;
  // Changed only by the owning thread and under socket_lock_; the owner reads it
  // without the lock, any other thread only under it (another thread's Close shuts
  // it down there, so the owner cannot close the handle in the middle of that).
  gc::ScopedSocket socket_;
  mutable std::mutex socket_lock_;
  std::atomic<bool> aborted_{false};  // shut down by another thread
  DWORD owner_thread_ = 0;
  int timeout_ = 30;
  int deadline_seconds_ = gc_settings::kRequestDeadlineSeconds;
  DWORD request_start_ = 0;  // tick of the latest reset
  int receive_chunk_ = 4096;
  ProxyChoice proxy_;
  bool discover_proxy_ = false;
  std::string target_host_;
  std::string pending_;  // pending bytes are pending_[pending_at_, end)
  size_t pending_at_ = 0;
  std::string raw_headers_;
  std::string request_line_;
  HttpHeaderMap request_headers_;
  std::string status_line_;
  HttpHeaderMap response_headers_;
  bool headers_read_ = false;
  bool wsa_started_ = false;
};
