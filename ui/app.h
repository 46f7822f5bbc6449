// CHApp: the one application object of the process. A static object of the
// concrete application class registers itself on construction; GetApp returns it.
#pragma once

#include <windows.h>

class CHWindow;

class CHApp {
 public:
  CHApp();
  virtual ~CHApp();
  CHApp(const CHApp&) = delete;
  CHApp& operator=(const CHApp&) = delete;

  // Creates and shows the main window; false ends the program with exit code 0.
  virtual bool InitInstance() = 0;
  // Called once after the message loop ends.
  virtual bool ExitInstance() = 0;
  virtual CHWindow* GetMainWnd() = 0;

  // Stores the entry arguments, starts the image and text library (GDI+, kept
  // until this object ends) and registers the window class "CHWindow". Returns
  // the class atom, 0 on failure. The common controls are registered on first
  // use (EnsureCommonControls).
  ATOM InitApplication(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine,
                       int showMode);
  // The message loop; offers each message to PreTranslateMessage of the bound
  // windows from the target up through parents and owners. Returns WM_QUIT's wParam.
  int Run();

  int GetShowMode() const { return show_mode_; }
  LPWSTR GetCmdLine() const { return command_line_; }
  HINSTANCE GetInstanceHandle() const { return instance_; }

 private:
  int show_mode_ = 0;
  LPWSTR command_line_ = nullptr;
  HINSTANCE instance_ = nullptr;
  HINSTANCE previous_instance_ = nullptr;
  bool owns_image_decoder_ = false;
};

// The process's application object (null before one was constructed).
CHApp* GetApp();

// Registers the common control classes (0x4FF) once; call before making a window of
// one of them (a tooltip).
void EnsureCommonControls();
