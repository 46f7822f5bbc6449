// The install: previous installation removed, archive unpacked (rolled back on failure),
// shortcuts, uninstaller, start-up commands, access rights, registration, report.
#pragma once

#include "base/thread.h"
#include "setup/work_context.h"

// The worker thread's routine; `window` is the gc::WorkContext. A failed install is
// reported (ReportUsage with the code) and posted as SETUP_MSG_FAILED.
int InstallThread(CHThread* thread, void* window);

// Runs the install against `window`; 0 on success, else the install error code (1, 2,
// 3, 5, 6, 7, 8).
int RunInstall(gc::WorkContext* window);
