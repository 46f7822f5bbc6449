// CHWindow binds one object to one native window and turns each window message
// into a call of a virtual handler. The window property "CHWindow" is the only
// link from a handle to its object. Handlers default to the stored default
// procedure with the same message and parameters.
#pragma once

#include <windows.h>

class CHWindow {
 public:
  CHWindow();
  virtual ~CHWindow();  // Detach, then destroy the former window if it still exists
  CHWindow(const CHWindow&) = delete;
  CHWindow& operator=(const CHWindow&) = delete;

  // Message handlers, in the order of their slots.
  virtual LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcPaint(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcMouseMove(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcLButtonUp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcLButtonDblClk(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcRButtonUp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcRButtonDown(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcRButtonDblClk(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnWindowPosChanged(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnRButtonUp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnRButtonDown(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnRButtonDblClk(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnKeyUp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSize(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHotKey(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDrawItem(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnMeasureItem(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnChar(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSetFocus(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnGetMinMaxInfo(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnShowWindow(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcActivate(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnClose(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcCreate(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnNcDestroy(WPARAM wParam, LPARAM lParam);
  // After Attach bound a window.
  virtual void OnAttached();
  // After Detach restored a window's own procedure.
  virtual void OnDetached();
  // After a size change (WM_WINDOWPOSCHANGED without SWP_NOSIZE / SWP_NOCOPYBITS).
  virtual void OnResized();
  // A WM_NOTIFY this window sent to its parent; non-zero is the parent's answer.
  virtual LRESULT OnReflectedNotify(NMHDR* header);
  // Records a modal dialog owned by this window ("PropLastModal").
  virtual BOOL SetLastModal(HWND dialog);
  // Removes the record and returns the dialog handle it held.
  virtual HWND ClearLastModal();
  // Offered each queued message for this window or a descendant; true consumes it.
  virtual bool PreTranslateMessage(MSG* message);
  // Passes any message to the default procedure.
  virtual LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Messages without a handler slot; set `handled` to answer them.
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

  // Creates the native window with this object as creation parameter.
  bool Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y,
              int width, int height, HMENU menu, const wchar_t* className = L"CHWindow");
  // Binds a window created elsewhere; false when it is not a window or already bound.
  bool Attach(HWND handle);
  // Unbinds; ends a recorded modal dialog with IDCANCEL. Returns the former handle.
  HWND Detach();
  // Centres over the parent's client area (child) or the desktop window.
  void CenterWindow();
  void Move(int x, int y, int width, int height);
  // Keeps the position, sets the size.
  void Resize(int width, int height);
  void ShowWnd(bool show);
  // True only when the extended style changed.
  bool ModifyStyleEx(DWORD remove, DWORD add);

  HWND GetHwnd() const { return hwnd_; }
  // The object bound to `handle`, or null.
  static CHWindow* FromHandle(HWND handle);
  // The procedure shared by every bound window.
  static LRESULT CALLBACK SharedWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  HWND hwnd_ = nullptr;
  WNDPROC default_proc_;

 private:
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
};
