#include "base/thread.h"

#include <process.h>

CHThread::CHThread() = default;

CHThread::~CHThread() {
  Terminate();
  CloseFinished();
  after_run_ = nullptr;
  before_run_ = nullptr;
  body_ = nullptr;
}

bool CHThread::Start(Routine routine, void* user) {
  if (running_.load()) return false;
  routine_ = routine;
  user_ = user;
  return Launch();
}

bool CHThread::Start(Body body) {
  if (running_.load()) return false;
  body_ = std::move(body);
  return Launch();
}

bool CHThread::Launch() {
  CloseFinished();
  running_.store(true);
  // _beginthreadex so the C run-time's per-thread data exists in the worker.
  uintptr_t h = _beginthreadex(nullptr, 0, &CHThread::ThreadProc, this, 0, nullptr);
  if (h == 0) {
    running_.store(false);
    return false;
  }
  thread_ = reinterpret_cast<HANDLE>(h);
  return true;
}

unsigned __stdcall CHThread::ThreadProc(void* param) {
  auto* self = static_cast<CHThread*>(param);
  if (self->before_run_) self->before_run_();
  if (self->routine_) {
    self->routine_(self, self->user_);
  } else if (self->body_) {
    self->body_(self);
  }
  if (self->after_run_) self->after_run_();
  // Last touch of the object: the owner may destroy it as soon as this is seen.
  self->running_.exchange(false);
  _endthreadex(0);
  return 0;
}

void CHThread::CloseFinished() {
  if (thread_) {
    ::CloseHandle(thread_);
    thread_ = nullptr;
  }
}

void CHThread::Terminate() {
  if (!running_.load() || !thread_) return;
  ::TerminateThread(thread_, static_cast<DWORD>(-1));
  // TerminateThread only requests the end; the worker must be gone before the
  // object can be reused or freed.
  ::WaitForSingleObject(thread_, INFINITE);
  CloseFinished();
  running_.store(false);
}

void CHThread::Join() {
  if (!running_.load() || !thread_) return;
  ::WaitForSingleObject(thread_, INFINITE);
  // A worker that ended without finishing its procedure (ExitThread inside the body)
  // never cleared the flag: treat it as terminated.
  CloseFinished();
  running_.store(false);
}

void CHThread::WaitPumping() {
  if (!running_.load() || !thread_) return;
  for (;;) {
    HANDLE h = thread_;
    DWORD r = ::MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) {
      CloseFinished();
      running_.store(false);
      return;
    }
    if (r != WAIT_OBJECT_0 + 1) {
      Terminate();
      return;
    }
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        Terminate();
        ::PostQuitMessage(0);
        return;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // A dispatched handler may have awaited the worker itself.
    if (!thread_) return;
  }
}

CHLock::CHLock() { ::InitializeCriticalSection(&section_); }

CHLock::~CHLock() { ::DeleteCriticalSection(&section_); }

void CHLock::Lock() {
  ::EnterCriticalSection(&section_);
  owner_.store(::GetCurrentThreadId());
  ::InterlockedIncrement(&count_);
}

void CHLock::Unlock() {
  // Only the holder may leave; anyone else's unmatched Unlock is ignored.
  if (owner_.load() != ::GetCurrentThreadId() || count_ <= 0) return;
  if (::InterlockedDecrement(&count_) == 0) owner_.store(0);
  ::LeaveCriticalSection(&section_);
}
