#include "ui/window.h"

namespace {
const wchar_t kObjectProp[] = L"CHWindow";
const wchar_t kModalProp[] = L"PropLastModal";
}  // namespace

CHWindow::CHWindow() : default_proc_(DefWindowProcW) {}

CHWindow::~CHWindow() {
  HWND former = Detach();
  if (former && IsWindow(former)) DestroyWindow(former);
}

CHWindow* CHWindow::FromHandle(HWND handle) {
  if (!handle) return nullptr;
  return static_cast<CHWindow*>(GetPropW(handle, kObjectProp));
}

#define GC_FORWARD(Name, MSG) \
  LRESULT CHWindow::Name(WPARAM wParam, LPARAM lParam) { return DefaultProc(MSG, wParam, lParam); }
GC_FORWARD(OnPaint, WM_PAINT)
GC_FORWARD(OnNcPaint, WM_NCPAINT)
GC_FORWARD(OnEraseBkgnd, WM_ERASEBKGND)
GC_FORWARD(OnMouseMove, WM_MOUSEMOVE)
GC_FORWARD(OnNcHitTest, WM_NCHITTEST)
GC_FORWARD(OnNcMouseMove, WM_NCMOUSEMOVE)
GC_FORWARD(OnSetCursor, WM_SETCURSOR)
GC_FORWARD(OnNcLButtonUp, WM_NCLBUTTONUP)
GC_FORWARD(OnNcLButtonDown, WM_NCLBUTTONDOWN)
GC_FORWARD(OnNcLButtonDblClk, WM_NCLBUTTONDBLCLK)
GC_FORWARD(OnNcRButtonUp, WM_NCRBUTTONUP)
GC_FORWARD(OnNcRButtonDown, WM_NCRBUTTONDOWN)
GC_FORWARD(OnNcRButtonDblClk, WM_NCRBUTTONDBLCLK)
GC_FORWARD(OnNcCalcSize, WM_NCCALCSIZE)
GC_FORWARD(OnWindowPosChanged, WM_WINDOWPOSCHANGED)
GC_FORWARD(OnLButtonUp, WM_LBUTTONUP)
GC_FORWARD(OnLButtonDown, WM_LBUTTONDOWN)
GC_FORWARD(OnLButtonDblClk, WM_LBUTTONDBLCLK)
GC_FORWARD(OnRButtonUp, WM_RBUTTONUP)
GC_FORWARD(OnRButtonDown, WM_RBUTTONDOWN)
GC_FORWARD(OnRButtonDblClk, WM_RBUTTONDBLCLK)
GC_FORWARD(OnCommand, WM_COMMAND)
GC_FORWARD(OnKeyUp, WM_KEYUP)
GC_FORWARD(OnKeyDown, WM_KEYDOWN)
GC_FORWARD(OnSize, WM_SIZE)
GC_FORWARD(OnNotify, WM_NOTIFY)
GC_FORWARD(OnHotKey, WM_HOTKEY)
GC_FORWARD(OnTimer, WM_TIMER)
GC_FORWARD(OnHScroll, WM_HSCROLL)
GC_FORWARD(OnVScroll, WM_VSCROLL)
GC_FORWARD(OnDrawItem, WM_DRAWITEM)
GC_FORWARD(OnMeasureItem, WM_MEASUREITEM)
GC_FORWARD(OnChar, WM_CHAR)
GC_FORWARD(OnDropFiles, WM_DROPFILES)
GC_FORWARD(OnSetFocus, WM_SETFOCUS)
GC_FORWARD(OnKillFocus, WM_KILLFOCUS)
GC_FORWARD(OnMouseWheel, WM_MOUSEWHEEL)
GC_FORWARD(OnMouseHover, WM_MOUSEHOVER)
GC_FORWARD(OnMouseLeave, WM_MOUSELEAVE)
GC_FORWARD(OnGetMinMaxInfo, WM_GETMINMAXINFO)
GC_FORWARD(OnShowWindow, WM_SHOWWINDOW)
GC_FORWARD(OnSysCommand, WM_SYSCOMMAND)
GC_FORWARD(OnNcActivate, WM_NCACTIVATE)
GC_FORWARD(OnCreate, WM_CREATE)
GC_FORWARD(OnDestroy, WM_DESTROY)
GC_FORWARD(OnClose, WM_CLOSE)
GC_FORWARD(OnNcCreate, WM_NCCREATE)
GC_FORWARD(OnNcDestroy, WM_NCDESTROY)
#undef GC_FORWARD

void CHWindow::OnAttached() {}
void CHWindow::OnDetached() {}
void CHWindow::OnResized() {}
LRESULT CHWindow::OnReflectedNotify(NMHDR*) { return 0; }

BOOL CHWindow::SetLastModal(HWND dialog) { return SetPropW(hwnd_, kModalProp, dialog); }

HWND CHWindow::ClearLastModal() { return static_cast<HWND>(RemovePropW(hwnd_, kModalProp)); }

bool CHWindow::PreTranslateMessage(MSG*) { return false; }

LRESULT CHWindow::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!default_proc_) return DefWindowProcW(hwnd_, msg, wParam, lParam);
  return CallWindowProcW(default_proc_, hwnd_, msg, wParam, lParam);
}

LRESULT CHWindow::OnMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

bool CHWindow::Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y,
                      int width, int height, HMENU menu, const wchar_t* className) {
  HWND created = CreateWindowExW(exStyle, className ? className : L"CHWindow", title, style, x, y,
                                 width, height, parent, menu, nullptr, this);
  hwnd_ = created;
  if (created && IsWindow(created)) Attach(created);  // no-op for windows bound while creating
  return hwnd_ != nullptr && IsWindow(hwnd_);
}

bool CHWindow::Attach(HWND handle) {
  if (!handle || !IsWindow(handle) || GetPropW(handle, kObjectProp)) return false;
  hwnd_ = handle;
  SetPropW(handle, kObjectProp, this);
  default_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SharedWindowProc)));
  OnAttached();
  return true;
}

HWND CHWindow::Detach() {
  HWND former = hwnd_;
  if (former && IsWindow(former)) {
    RemovePropW(former, kObjectProp);
    HWND modal = static_cast<HWND>(GetPropW(former, kModalProp));
    if (modal) {
      EndDialog(modal, IDCANCEL);
      RemovePropW(former, kModalProp);
    }
    if (default_proc_) {
      SetWindowLongPtrW(former, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(default_proc_));
      OnDetached();
    }
  }
  hwnd_ = nullptr;
  return former;
}

void CHWindow::CenterWindow() {
  if (!hwnd_) return;
  RECT ref;
  const bool child = (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD) != 0;
  if (child) {
    HWND parent = GetParent(hwnd_);
    if (!parent) return;
    GetClientRect(parent, &ref);
  } else {
    HWND desktop = GetDesktopWindow();
    if (!desktop) return;
    GetWindowRect(desktop, &ref);
  }
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  const int x = ref.left + ((ref.right - ref.left) - w) / 2;
  const int y = ref.top + ((ref.bottom - ref.top) - h) / 2;
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CHWindow::Move(int x, int y, int width, int height) {
  if (hwnd_) MoveWindow(hwnd_, x, y, width, height, IsWindowVisible(hwnd_));
}

void CHWindow::Resize(int width, int height) {
  if (!hwnd_) return;
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  POINT pos = {wr.left, wr.top};
  if (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD) {
    HWND parent = GetParent(hwnd_);
    if (parent && (GetWindowLongPtrW(parent, GWL_STYLE) & WS_CHILD)) {
      RECT pr;
      GetWindowRect(parent, &pr);
      pos.x -= pr.left;
      pos.y -= pr.top;
    } else if (parent) {
      ScreenToClient(parent, &pos);
    }
  }
  MoveWindow(hwnd_, pos.x, pos.y, width, height, IsWindowVisible(hwnd_));
}

void CHWindow::ShowWnd(bool show) {
  if (hwnd_) ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE);
}

bool CHWindow::ModifyStyleEx(DWORD remove, DWORD add) {
  if (!hwnd_) return false;
  const DWORD old_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  const DWORD new_style = (old_style & ~remove) | add;
  if (new_style == old_style) return false;
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(new_style));
  return true;
}

LRESULT CALLBACK CHWindow::SharedWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CHWindow* window = FromHandle(hwnd);
  if (!window) {
    if ((msg == WM_NCCREATE || msg == WM_CREATE) && lParam) {
      window = static_cast<CHWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      if (window) {
        window->hwnd_ = hwnd;
        SetPropW(hwnd, kObjectProp, window);
      }
    }
    if (!window) return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return window->Dispatch(msg, wParam, lParam);
}

LRESULT CHWindow::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: return OnPaint(wParam, lParam);
    case WM_NCPAINT: return OnNcPaint(wParam, lParam);
    case WM_ERASEBKGND: return OnEraseBkgnd(wParam, lParam);
    case WM_MOUSEMOVE: return OnMouseMove(wParam, lParam);
    case WM_NCHITTEST: return OnNcHitTest(wParam, lParam);
    case WM_NCMOUSEMOVE: return OnNcMouseMove(wParam, lParam);
    case WM_SETCURSOR: return OnSetCursor(wParam, lParam);
    case WM_NCLBUTTONUP: return OnNcLButtonUp(wParam, lParam);
    case WM_NCLBUTTONDOWN: return OnNcLButtonDown(wParam, lParam);
    case WM_NCLBUTTONDBLCLK: return OnNcLButtonDblClk(wParam, lParam);
    case WM_NCRBUTTONUP: return OnNcRButtonUp(wParam, lParam);
    case WM_NCRBUTTONDOWN: return OnNcRButtonDown(wParam, lParam);
    case WM_NCRBUTTONDBLCLK: return OnNcRButtonDblClk(wParam, lParam);
    case WM_NCCALCSIZE: return OnNcCalcSize(wParam, lParam);
    case WM_WINDOWPOSCHANGED: {
      LRESULT r = OnWindowPosChanged(wParam, lParam);
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (pos && !(pos->flags & (SWP_NOSIZE | SWP_NOCOPYBITS))) OnResized();
      return r;
    }
    case WM_LBUTTONUP: return OnLButtonUp(wParam, lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(wParam, lParam);
    case WM_LBUTTONDBLCLK: return OnLButtonDblClk(wParam, lParam);
    case WM_RBUTTONUP: return OnRButtonUp(wParam, lParam);
    case WM_RBUTTONDOWN: return OnRButtonDown(wParam, lParam);
    case WM_RBUTTONDBLCLK: return OnRButtonDblClk(wParam, lParam);
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_KEYUP: return OnKeyUp(wParam, lParam);
    case WM_KEYDOWN: return OnKeyDown(wParam, lParam);
    case WM_SIZE: return OnSize(wParam, lParam);
    case WM_NOTIFY: {
      NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
      if (header) {
        CHWindow* sender = FromHandle(header->hwndFrom);
        if (sender) {
          LRESULT r = sender->OnReflectedNotify(header);
          if (r) return r;
        }
      }
      return OnNotify(wParam, lParam);
    }
    case WM_HOTKEY: return OnHotKey(wParam, lParam);
    case WM_TIMER: return OnTimer(wParam, lParam);
    case WM_HSCROLL: return OnHScroll(wParam, lParam);
    case WM_VSCROLL: return OnVScroll(wParam, lParam);
    case WM_DRAWITEM: return OnDrawItem(wParam, lParam);
    case WM_MEASUREITEM: return OnMeasureItem(wParam, lParam);
    case WM_CHAR: return OnChar(wParam, lParam);
    case WM_DROPFILES: return OnDropFiles(wParam, lParam);
    case WM_SETFOCUS: return OnSetFocus(wParam, lParam);
    case WM_KILLFOCUS: return OnKillFocus(wParam, lParam);
    case WM_MOUSEWHEEL: return OnMouseWheel(wParam, lParam);
    case WM_MOUSEHOVER: return OnMouseHover(wParam, lParam);
    case WM_MOUSELEAVE: return OnMouseLeave(wParam, lParam);
    case WM_GETMINMAXINFO: return OnGetMinMaxInfo(wParam, lParam);
    case WM_SHOWWINDOW: return OnShowWindow(wParam, lParam);
    case WM_SYSCOMMAND: return OnSysCommand(wParam, lParam);
    case WM_NCACTIVATE: return OnNcActivate(wParam, lParam);
    case WM_CREATE: return OnCreate(wParam, lParam);
    case WM_DESTROY: return OnDestroy(wParam, lParam);
    case WM_CLOSE: return OnClose(wParam, lParam);
    case WM_NCCREATE: return OnNcCreate(wParam, lParam);
    case WM_NCDESTROY: {
      HWND self = hwnd_;
      LRESULT r = OnNcDestroy(wParam, lParam);
      // The handler may have deleted this object (its destructor unbinds it).
      if (FromHandle(self) == this) Detach();
      return r;
    }
    default: {
      bool handled = false;
      LRESULT r = OnMessage(msg, wParam, lParam, handled);
      return handled ? r : DefaultProc(msg, wParam, lParam);
    }
  }
}
