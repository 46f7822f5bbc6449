// One move-only owner shape for every kind of handle: get(), reset(), release().
// Closing keeps the thread's last error, so a failure code read after a
// wrapper went out of scope still belongs to the call that failed.
#pragma once

#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace gc {

// Policy: static Type Invalid(); static void Close(Type).
template <typename Policy>
class ScopedHandle {
 public:
  using Type = decltype(Policy::Invalid());

  ScopedHandle() : value_(Policy::Invalid()) {}
  explicit ScopedHandle(Type value) : value_(value) {}
  ScopedHandle(ScopedHandle&& other) noexcept : value_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { reset(); }

  Type get() const { return value_; }
  bool valid() const { return value_ != Policy::Invalid(); }
  explicit operator bool() const { return valid(); }

  // Closes the held handle (if any) and takes `value`.
  void reset(Type value = Policy::Invalid()) {
    Type old = value_;
    value_ = value;
    if (old != Policy::Invalid()) {
#ifdef _WIN32
      DWORD saved = ::GetLastError();
      Policy::Close(old);
      ::SetLastError(saved);
#else
      Policy::Close(old);
#endif
    }
  }

  // Gives up ownership without closing.
  Type release() {
    Type old = value_;
    value_ = Policy::Invalid();
    return old;
  }

  // For out-parameters of creating calls; closes what was held first.
  Type* put() {
    reset();
    return &value_;
  }

 private:
  Type value_;
};

#ifdef _WIN32
struct HandlePolicy {  // CreateFile, processes, threads, events: invalid is INVALID_HANDLE_VALUE
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { if (h) ::CloseHandle(h); }
};
struct NullHandlePolicy {  // handles whose failure value is NULL
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct RegKeyPolicy {
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY k) { ::RegCloseKey(k); }
};
struct GdiObjectPolicy {
  static HGDIOBJ Invalid() { return nullptr; }
  static void Close(HGDIOBJ o) { ::DeleteObject(o); }
};
struct MemDcPolicy {
  static HDC Invalid() { return nullptr; }
  static void Close(HDC dc) { ::DeleteDC(dc); }
};
struct ViewPolicy {
  static void* Invalid() { return nullptr; }
  static void Close(void* p) { ::UnmapViewOfFile(p); }
};
struct ModulePolicy {
  static HMODULE Invalid() { return nullptr; }
  static void Close(HMODULE m) { ::FreeLibrary(m); }
};

// The process and thread handles CreateProcess fills in, closed together (thread first).
class ScopedProcessInfo {
 public:
  ScopedProcessInfo() = default;
  ScopedProcessInfo(ScopedProcessInfo&& other) noexcept : info_(other.release()) {}
  ScopedProcessInfo& operator=(ScopedProcessInfo&& other) noexcept {
    if (this != &other) {
      reset();
      info_ = other.release();
    }
    return *this;
  }
  ScopedProcessInfo(const ScopedProcessInfo&) = delete;
  ScopedProcessInfo& operator=(const ScopedProcessInfo&) = delete;
  ~ScopedProcessInfo() { reset(); }

  const PROCESS_INFORMATION& get() const { return info_; }
  HANDLE process() const { return info_.hProcess; }
  DWORD id() const { return info_.dwProcessId; }

  void reset() {
    DWORD saved = ::GetLastError();
    if (info_.hThread) ::CloseHandle(info_.hThread);
    if (info_.hProcess) ::CloseHandle(info_.hProcess);
    info_ = PROCESS_INFORMATION{};
    ::SetLastError(saved);
  }
  PROCESS_INFORMATION release() {
    PROCESS_INFORMATION old = info_;
    info_ = PROCESS_INFORMATION{};
    return old;
  }
  // For CreateProcess's last argument; closes what was held first.
  PROCESS_INFORMATION* put() {
    reset();
    return &info_;
  }

 private:
  PROCESS_INFORMATION info_{};
};

using ScopedFile = ScopedHandle<HandlePolicy>;        // CreateFileW
using ScopedKernelHandle = ScopedHandle<NullHandlePolicy>;  // processes, threads, events, mappings
using ScopedRegKey = ScopedHandle<RegKeyPolicy>;
using ScopedGdiObject = ScopedHandle<GdiObjectPolicy>;
using ScopedMemDc = ScopedHandle<MemDcPolicy>;
using ScopedView = ScopedHandle<ViewPolicy>;
using ScopedModule = ScopedHandle<ModulePolicy>;
#endif

}  // namespace gc
