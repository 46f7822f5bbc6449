// One background worker with a message queue: the shape both the utility library's
// XThread and the services library's async system use. Windows only.
#pragma once

#include <windows.h>

namespace gc {

class TaskThread {
 public:
  using Task = void (*)(void* argument);

  // Starts the worker; a second Start is counted and does nothing else.
  bool Start() {
    if (starts_++ > 0) return true;
    ready_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ready_) return false;
    thread_ = ::CreateThread(nullptr, 0, &TaskThread::Main, this, 0, &thread_id_);
    if (thread_) ::WaitForSingleObject(ready_, INFINITE);
    ::CloseHandle(ready_);
    ready_ = nullptr;
    return thread_ != nullptr;
  }

  // Ends the worker after the tasks already queued, once the last Start is balanced.
  void Stop() {
    if (starts_ == 0 || --starts_ > 0) return;
    if (!thread_) return;
    ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
    thread_ = nullptr;
    thread_id_ = 0;
  }

  // Queues `task(argument)` on the worker; false when the worker is not running.
  bool Post(Task task, void* argument) {
    return thread_ && task &&
           ::PostThreadMessageW(thread_id_, kRunTask, reinterpret_cast<WPARAM>(task),
                                reinterpret_cast<LPARAM>(argument));
  }

 private:
  static constexpr UINT kRunTask = WM_APP + 1;

  static DWORD WINAPI Main(void* self_pointer) {
    auto* self = static_cast<TaskThread*>(self_pointer);
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue exist
    ::SetEvent(self->ready_);
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == kRunTask)
        reinterpret_cast<Task>(message.wParam)(reinterpret_cast<void*>(message.lParam));
    }
    return 0;
  }

  int starts_ = 0;
  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD thread_id_ = 0;
};

}  // namespace gc
