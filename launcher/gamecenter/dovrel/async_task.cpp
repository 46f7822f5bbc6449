#include "launcher/gamecenter/dovrel/async_task.h"

#include "launcher/gamecenter/common/task_thread.h"

namespace {
gc::TaskThread g_async_worker;
bool g_started = false;
}  // namespace

void AysncTask::InitAsyncSystem() {
  if (!g_started) g_started = g_async_worker.Start();
}

bool AysncTask::Post(void (*task)(void*), void* argument) { return g_async_worker.Post(task, argument); }
