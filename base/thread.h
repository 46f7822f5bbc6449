// Worker threads and the recursive lock shared between them.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

// One worker thread at a time. Runs either a plain routine with a user pointer or a
// bound callable; the owner ends or awaits it with Terminate, Join or WaitPumping.
// All operations except the worker's own run belong to the owning thread.
class CHThread {
 public:
  // The result is ignored; it exists so routines read like thread procedures.
  using Routine = int (*)(CHThread* thread, void* user);
  using Body = std::function<void(CHThread* thread)>;
  using Hook = std::function<void()>;

  CHThread();
  // Ends a still running worker as Terminate does.
  ~CHThread();
  CHThread(const CHThread&) = delete;
  CHThread& operator=(const CHThread&) = delete;

  // False (and nothing stored) while a worker runs or when no thread could be created.
  bool Start(Routine routine, void* user);
  // False while a worker runs (the callable is dropped) or when no thread could be created.
  bool Start(Body body);

  // Ends a running worker forcibly (exit code -1). Locks it holds stay held: shutdown only.
  void Terminate();
  // Blocks until the worker has ended; returns at once when none runs.
  void Join();
  // Waits for the worker while dispatching this thread's messages. A WM_QUIT ends the
  // worker forcibly and is posted again (exit code 0) for the caller's own loop.
  void WaitPumping();

  // Optional callables run on the worker before and after the routine or body.
  void SetBeforeRun(Hook hook) { before_run_ = std::move(hook); }
  void SetAfterRun(Hook hook) { after_run_ = std::move(hook); }

  // True from a successful Start until the worker's procedure has finished.
  bool IsRunning() const { return running_.load(); }
  // The worker's handle while one runs or has finished but was not yet awaited; else null.
  HANDLE handle() const { return thread_; }

 private:
  static unsigned __stdcall ThreadProc(void* self);
  bool Launch();
  void CloseFinished();

  // The owner keeps the handle (the worker never closes it, so a wait on it
  // stays valid); `running_` is what the worker clears when it is done.
  HANDLE thread_ = nullptr;
  std::atomic<bool> running_{false};
  Routine routine_ = nullptr;
  void* user_ = nullptr;
  Body body_;
  Hook before_run_;
  Hook after_run_;
};

// Recursive critical section. Each Lock needs its own Unlock; an Unlock by a thread
// that does not hold the lock does nothing.
class CHLock {
 public:
  CHLock();
  ~CHLock();
  CHLock(const CHLock&) = delete;
  CHLock& operator=(const CHLock&) = delete;

  void Lock();
  void Unlock();
  // Current hold count (the owner's nesting depth; 0 when free).
  LONG count() const { return count_; }

 private:
  CRITICAL_SECTION section_;
  volatile LONG count_ = 0;
  std::atomic<DWORD> owner_{0};
};

namespace gc {

// Holds a CHLock for a scope.
class AutoLock {
 public:
  explicit AutoLock(CHLock& lock) : lock_(lock) { lock_.Lock(); }
  ~AutoLock() { lock_.Unlock(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  CHLock& lock_;
};

}  // namespace gc
