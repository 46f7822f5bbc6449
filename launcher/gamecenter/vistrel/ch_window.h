// The framework's native window wrapper: one object bound to one window through the
// window property "CHWindow"; messages reach the object's virtual handlers.
#pragma once

#include <windows.h>

#include "launcher/gamecenter/vistrel/vistrel_api.h"

class VISTREL_API CHWindow {
 public:
  CHWindow();
  // Destroys the bound window, if any.
  virtual ~CHWindow();

  virtual LRESULT OnPaint(WPARAM wparam, LPARAM lparam);
  virtual LRESULT OnEraseBkgnd(WPARAM wparam, LPARAM lparam);
  virtual LRESULT OnSize(WPARAM wparam, LPARAM lparam);
  virtual LRESULT OnCreate(WPARAM wparam, LPARAM lparam);
  virtual LRESULT OnDestroy(WPARAM wparam, LPARAM lparam);
  virtual LRESULT OnClose(WPARAM wparam, LPARAM lparam);
  virtual LRESULT OnNcDestroy(WPARAM wparam, LPARAM lparam);
  // Offered each queued message for this window or its children; true means consumed.
  virtual bool PreTranslateMessage(MSG* message);
  // Passes a message to the window's default procedure.
  virtual LRESULT DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam);
  // Every message without a handler above; leaves `handled` false by default.
  virtual LRESULT OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled);

  // Creates the window with this object as creation parameter; true when a window exists.
  bool Create(HWND parent, LPCWSTR title, DWORD style, DWORD ex_style, int x, int y, int width,
              int height, HMENU menu, LPCWSTR class_name);
  // Unbinds the window (which lives on with default processing) and returns its handle.
  HWND Detach();
  // Centres a top-level window on the desktop.
  void CenterWindow();
  // Shows the window normally or hides it.
  void ShowWnd(bool show);
  HWND GetHWND() const { return hwnd_; }

  // The one window procedure of every bound window (class "CHWindow").
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  // The object bound to `hwnd`, or null.
  static CHWindow* FromHandle(HWND hwnd);

 protected:
  HWND hwnd_;
  WNDPROC default_proc_;
};
