// The utility library's background worker ("XThread"), shared by the game center's modules.
#pragma once

#include "launcher/gamecenter/kvlib/kvlib_api.h"

// Starts the worker; calls are counted and each needs its UnInitXThread.
KVLIB_API void InitXThread();
// Stops the worker after its queued tasks once the last InitXThread is balanced.
KVLIB_API void UnInitXThread();
// Queues `task(argument)` on the worker; false when it is not running.
KVLIB_API bool PostXTask(void (*task)(void* argument), void* argument);
