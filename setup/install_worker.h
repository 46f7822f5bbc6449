// The install: previous installation removed, archive unpacked (rolled back on failure),
// shortcuts, uninstaller, start-up commands, access rights, registration, report.
#pragma once

#include "base/thread.h"
#include "setup/work_context.h"

// RunInstall's result when the holder asked it to stop (WorkContext::RequestStop).
constexpr int kInstallStopped = -1;

// The worker thread's routine. A failed install is reported (ReportUsage with the code)
// and posted as SETUP_MSG_FAILED; a stopped one reports and posts nothing. Returns
// RunInstall's result.
int InstallThread(CHThread* thread, gc::WorkContext& window);

// Starts InstallThread for `window` on `worker` (CHThread::Start's result).
inline bool StartInstallThread(CHThread& worker, gc::WorkContext& window) {
  return worker.Start([&window](CHThread* thread) { InstallThread(thread, window); });
}

// Runs the install against `window`; 0 on success, else the install error code
// (gc::CodeOf of a gc::InstallError), or kInstallStopped. A stop is honoured before the work starts, before
// each archive entry and between the steps after the unpack; what the install created
// until then (files, folders, shortcuts, the uninstaller) is removed again, and nothing
// that existed before is deleted. A stop requested before the start does nothing at
// all; a previous installation already removed stays removed; one that comes after the
// registration is too late and the install completes.
int RunInstall(gc::WorkContext* window);
