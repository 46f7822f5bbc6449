#include "launcher/gamecenter/kvlib/x_thread.h"

#include "launcher/gamecenter/common/task_thread.h"

namespace {
gc::TaskThread g_worker;
}  // namespace

void InitXThread() { g_worker.Start(); }
void UnInitXThread() { g_worker.Stop(); }
bool PostXTask(void (*task)(void*), void* argument) { return g_worker.Post(task, argument); }
