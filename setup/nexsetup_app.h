// CHNexsetupApp: the setup program's application object. PrepareStartup takes the start-up
// decisions that may end or relaunch the process (before anything is drawn); a quiet run
// then does its work without the application (setup/quiet_run.h); otherwise InitInstance
// creates the main window, whose creation runs the rest of the start-up sequence.
#pragma once

#include <memory>

#include "setup/main_wnd.h"
#include "ui/app.h"

class CHNexsetupApp : public CHApp {
 public:
  CHNexsetupApp();
  ~CHNexsetupApp() override;

  // Runs before the application is initialised: a quiet uninstaller that moves to the
  // temporary folder leaves here without loading the window machinery.
  void PrepareStartup();
  // The settings PrepareStartup read.
  const StartupSettings& GetEarlySettings() const { return early_; }
  bool InitInstance() override;
  bool ExitInstance() override;
  CHWindow* GetMainWnd() override;

 private:
  std::unique_ptr<CHMainWnd> main_;
  StartupSettings early_;
  bool prepared_ = false;
  bool com_ = false;
};

// The program's icon (resource 1) on a window's title bar, taskbar button and Alt+Tab.
void ApplyProgramIcon(HWND window);
