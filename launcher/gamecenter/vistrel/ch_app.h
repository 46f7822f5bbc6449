// The framework's application object: start parameters, the "CHWindow" class and the
// message loop. One instance per process; constructing it registers it for GetApp().
#pragma once

#include <windows.h>

#include "launcher/gamecenter/vistrel/vistrel_api.h"

class CHWindow;

class VISTREL_API CHApp {
 public:
  CHApp();
  virtual ~CHApp();
  // Creates and shows the program's windows; false ends the program with exit code 0.
  virtual bool InitInstance() = 0;
  // Called once after the message loop ends.
  virtual bool ExitInstance() = 0;
  virtual CHWindow* GetMainWnd() = 0;
  // The message loop; returns the exit code carried by WM_QUIT.
  virtual int Run();

  // Stores the entry arguments, registers the common controls and the window class
  // "CHWindow"; returns the class atom, 0 on failure.
  ATOM InitApplication(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line,
                       int show_mode);
  // Offers a queued message to the bound windows from its target up to the top-level
  // window; true when one of them consumed it.
  static bool PreTranslateMessage(MSG* message);

  HINSTANCE GetInstance() const { return instance_; }
  LPWSTR GetCmdLine() const { return command_line_; }
  int GetShowMode() const { return show_mode_; }

 protected:
  int show_mode_;
  LPWSTR command_line_;
  HINSTANCE instance_;
  HINSTANCE previous_instance_;
};

// The process's application object (the last one constructed), or null.
VISTREL_API CHApp* GetApp();
