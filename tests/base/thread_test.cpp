#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

struct Event {
  Event() : h(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { ::CloseHandle(h); }
  void Set() { ::SetEvent(h); }
  bool Wait(DWORD ms) { return ::WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
  HANDLE h;
};

struct RoutineData {
  CHThread* seen_thread = nullptr;
  Event* gate = nullptr;
  std::vector<std::string>* log = nullptr;
};

int Routine(CHThread* thread, void* user) {
  auto* data = static_cast<RoutineData*>(user);
  data->seen_thread = thread;
  if (data->gate) data->gate->Wait(10000);
  data->log->push_back("routine");
  return 5;
}

int OtherRoutine(CHThread*, void* user) {
  static_cast<RoutineData*>(user)->log->push_back("other");
  return 0;
}

// A duplicate of the worker's handle outlives the object, so the test can see how it ended.
HANDLE DuplicateWorker(const CHThread& t) {
  HANDLE dup = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), t.handle(), ::GetCurrentProcess(), &dup, SYNCHRONIZE | THREAD_QUERY_INFORMATION,
                    FALSE, 0);
  return dup;
}

TEST(CHThread, RoutineRunsBetweenHooksAndJoinWaits) {
  std::vector<std::string> log;
  Event gate;
  RoutineData data{nullptr, &gate, &log};
  CHThread t;
  t.SetBeforeRun([&] { log.push_back("before"); });
  t.SetAfterRun([&] { log.push_back("after"); });
  ASSERT_TRUE(t.Start(&Routine, &data));
  EXPECT_TRUE(t.IsRunning());

  // While it runs, neither a new routine nor a callable replaces the stored one.
  RoutineData other{nullptr, nullptr, &log};
  EXPECT_FALSE(t.Start(&OtherRoutine, &other));
  bool body_ran = false;
  EXPECT_FALSE(t.Start([&](CHThread*) { body_ran = true; }));

  gate.Set();
  t.Join();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.handle(), nullptr);
  EXPECT_EQ(data.seen_thread, &t);
  EXPECT_EQ(log, (std::vector<std::string>{"before", "routine", "after"}));
  EXPECT_FALSE(body_ran);
}

TEST(CHThread, IdleObjectReturnsAtOnceAndCanBeRestarted) {
  CHThread t;
  t.Join();
  t.WaitPumping();
  t.Terminate();
  EXPECT_FALSE(t.IsRunning());

  std::atomic<int> runs{0};
  ASSERT_TRUE(t.Start([&](CHThread*) { ++runs; }));
  t.Join();
  // The worker clears its running mark itself: wait for that instead of joining.
  ASSERT_TRUE(t.Start([&](CHThread*) { ++runs; }));
  for (int i = 0; i < 500 && t.IsRunning(); ++i) ::Sleep(10);
  EXPECT_FALSE(t.IsRunning());
  ASSERT_TRUE(t.Start([&](CHThread*) { runs += 10; }));
  t.Join();
  EXPECT_EQ(runs.load(), 12);
}

TEST(CHThread, StoredRoutineTakesPrecedenceOverLaterCallable) {
  std::vector<std::string> log;
  RoutineData data{nullptr, nullptr, &log};
  CHThread t;
  ASSERT_TRUE(t.Start(&Routine, &data));
  t.Join();
  ASSERT_TRUE(t.Start([&](CHThread*) { log.push_back("body"); }));
  t.Join();
  EXPECT_EQ(log, (std::vector<std::string>{"routine", "routine"}));
}

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP + 1) {
    auto* seen = reinterpret_cast<Event*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    seen->Set();
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(CHThread, WaitPumpingDispatchesWindowMessagesWhileWorkerRuns) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &CountingProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"GcThreadTestWindow";
  ::RegisterClassW(&wc);
  HWND hwnd = ::CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  Event dispatched;
  ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dispatched));

  // The worker only finishes once the window thread has handled its message.
  std::atomic<bool> worker_saw_dispatch{false};
  CHThread t;
  ASSERT_TRUE(t.Start([&](CHThread*) {
    ::PostMessageW(hwnd, WM_APP + 1, 0, 0);
    worker_saw_dispatch = dispatched.Wait(10000);
  }));
  t.WaitPumping();
  EXPECT_TRUE(worker_saw_dispatch.load());
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.handle(), nullptr);
  ::DestroyWindow(hwnd);
}

TEST(CHThread, QuitDuringWaitPumpingEndsWorkerAndIsPostedAgain) {
  DWORD waiter = ::GetCurrentThreadId();
  MSG msg;
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // make sure this thread has a queue
  std::atomic<bool> finished{false};
  CHThread t;
  ASSERT_TRUE(t.Start([&](CHThread*) {
    ::PostThreadMessageW(waiter, WM_QUIT, 7, 0);
    ::Sleep(INFINITE);
    finished = true;
  }));
  HANDLE worker = DuplicateWorker(t);
  ASSERT_NE(worker, nullptr);
  t.WaitPumping();

  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(::WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeThread(worker, &code);
  EXPECT_EQ(code, static_cast<DWORD>(-1));
  ::CloseHandle(worker);
  EXPECT_FALSE(finished.load());

  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 0u);
}

TEST(CHThread, TerminateAndDestructionEndARunningWorker) {
  for (bool by_destructor : {false, true}) {
    SCOPED_TRACE(by_destructor ? "destructor" : "Terminate");
    HANDLE worker = nullptr;
    {
      CHThread t;
      ASSERT_TRUE(t.Start([](CHThread*) { ::Sleep(INFINITE); }));
      worker = DuplicateWorker(t);
      ASSERT_NE(worker, nullptr);
      if (!by_destructor) {
        t.Terminate();
        EXPECT_FALSE(t.IsRunning());
        EXPECT_EQ(t.handle(), nullptr);
      }
    }
    EXPECT_EQ(::WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeThread(worker, &code);
    EXPECT_EQ(code, static_cast<DWORD>(-1));
    ::CloseHandle(worker);
  }
}

TEST(CHLock, RecursiveAndUnmatchedUnlocksAreIgnored) {
  CHLock lock;
  lock.Unlock();  // never locked
  EXPECT_EQ(lock.count(), 0);
  lock.Lock();
  lock.Lock();
  EXPECT_EQ(lock.count(), 2);
  lock.Unlock();
  lock.Unlock();
  lock.Unlock();  // one too many
  EXPECT_EQ(lock.count(), 0);

  // After the stray unlocks another thread can still take and release it normally.
  std::atomic<bool> got{false};
  CHThread t;
  ASSERT_TRUE(t.Start([&](CHThread*) {
    lock.Lock();
    got = true;
    lock.Unlock();
  }));
  t.Join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(lock.count(), 0);
}

TEST(CHLock, OtherThreadsUnlockDoesNotReleaseHolder) {
  CHLock lock;
  lock.Lock();
  std::atomic<bool> acquired{false};
  CHThread t;
  ASSERT_TRUE(t.Start([&](CHThread*) {
    lock.Unlock();  // not the holder: ignored
    lock.Lock();
    acquired = true;
    lock.Unlock();
  }));
  ::Sleep(200);
  EXPECT_FALSE(acquired.load());
  EXPECT_EQ(lock.count(), 1);
  lock.Unlock();
  t.Join();
  EXPECT_TRUE(acquired.load());
}

TEST(CHLock, ExcludesConcurrentWriters) {
  CHLock lock;
  long counter = 0;  // deliberately not atomic
  auto work = [&](CHThread*) {
    for (int i = 0; i < 200000; ++i) {
      gc::AutoLock hold(lock);
      long v = counter;
      counter = v + 1;
    }
  };
  CHThread a, b;
  ASSERT_TRUE(a.Start(work));
  ASSERT_TRUE(b.Start(work));
  a.Join();
  b.Join();
  EXPECT_EQ(counter, 400000);
}

}  // namespace
