// The launcher's application object: single instance, crash reporting, the game center's
// libraries, then the main UI library's object and the message loop.
#pragma once

#include <windows.h>

#include "base/scoped_handle.h"
#include "launcher/gamecenter/vistrel/ch_app.h"

class CHubview;

class CHPintoraGameCenterApp : public CHApp {
 public:
  CHPintoraGameCenterApp();
  ~CHPintoraGameCenterApp() override;

  // Start-up; false for a second instance and when the main UI library cannot be used.
  bool InitInstance() override;
  // The same clean-up as the end of Run; returns true.
  bool ExitInstance() override;
  // The launcher owns no window of its own.
  CHWindow* GetMainWnd() override;
  // The message loop; cleans up at WM_QUIT and returns 0.
  int Run() override;

 private:
  void CleanUp();
  void ActivateRunningInstance();

  gc::ScopedKernelHandle mutex_;
  CHubview* main_box_ = nullptr;
  ULONG_PTR gdiplus_token_ = 0;
  bool crash_reporting_on_ = false;
  bool com_initialized_ = false;
};
