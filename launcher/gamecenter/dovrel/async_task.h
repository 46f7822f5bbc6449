// The services library's asynchronous task system: one worker that runs posted tasks.
#pragma once

#include "launcher/gamecenter/dovrel/dovrel_api.h"

class DOVREL_API AysncTask {
 public:
  // Starts the task worker; later calls do nothing. It runs until the process ends.
  static void InitAsyncSystem();
  // Queues `task(argument)`; false when the system was not started.
  static bool Post(void (*task)(void* argument), void* argument);
};
