#include "launcher/gamecenter/vistrel/ch_window.h"

#include "launcher/gamecenter/vistrel/ch_app.h"

namespace {
constexpr wchar_t kBindingProperty[] = L"CHWindow";
}  // namespace

CHWindow::CHWindow() : hwnd_(nullptr), default_proc_(::DefWindowProcW) {}

CHWindow::~CHWindow() {
  HWND hwnd = Detach();
  if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
}

LRESULT CHWindow::OnPaint(WPARAM wparam, LPARAM lparam) { return DefaultProc(WM_PAINT, wparam, lparam); }
LRESULT CHWindow::OnEraseBkgnd(WPARAM wparam, LPARAM lparam) {
  return DefaultProc(WM_ERASEBKGND, wparam, lparam);
}
LRESULT CHWindow::OnSize(WPARAM wparam, LPARAM lparam) { return DefaultProc(WM_SIZE, wparam, lparam); }
LRESULT CHWindow::OnCreate(WPARAM wparam, LPARAM lparam) { return DefaultProc(WM_CREATE, wparam, lparam); }
LRESULT CHWindow::OnDestroy(WPARAM wparam, LPARAM lparam) {
  return DefaultProc(WM_DESTROY, wparam, lparam);
}
LRESULT CHWindow::OnClose(WPARAM wparam, LPARAM lparam) { return DefaultProc(WM_CLOSE, wparam, lparam); }
LRESULT CHWindow::OnNcDestroy(WPARAM wparam, LPARAM lparam) {
  return DefaultProc(WM_NCDESTROY, wparam, lparam);
}
bool CHWindow::PreTranslateMessage(MSG*) { return false; }

LRESULT CHWindow::DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  return ::CallWindowProcW(default_proc_, hwnd_, msg, wparam, lparam);
}

LRESULT CHWindow::OnMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

bool CHWindow::Create(HWND parent, LPCWSTR title, DWORD style, DWORD ex_style, int x, int y,
                      int width, int height, HMENU menu, LPCWSTR class_name) {
  CHApp* app = GetApp();
  HINSTANCE instance = app ? app->GetInstance() : nullptr;
  if (!instance) instance = ::GetModuleHandleW(nullptr);
  HWND hwnd = ::CreateWindowExW(ex_style, class_name, title, style, x, y, width, height, parent,
                                menu, instance, this);
  if (hwnd && !hwnd_) hwnd_ = hwnd;
  return hwnd_ != nullptr;
}

HWND CHWindow::Detach() {
  HWND hwnd = hwnd_;
  if (hwnd && ::IsWindow(hwnd)) {
    ::RemovePropW(hwnd, kBindingProperty);
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(default_proc_));
  }
  hwnd_ = nullptr;
  return hwnd;
}

void CHWindow::CenterWindow() {
  if (!hwnd_) return;
  RECT window;
  RECT work;
  ::GetWindowRect(hwnd_, &window);
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) ::GetWindowRect(::GetDesktopWindow(), &work);
  int width = window.right - window.left;
  int height = window.bottom - window.top;
  int x = work.left + (work.right - work.left - width) / 2;
  int y = work.top + (work.bottom - work.top - height) / 2;
  ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CHWindow::ShowWnd(bool show) {
  if (hwnd_) ::ShowWindow(hwnd_, show ? SW_SHOWNORMAL : SW_HIDE);
}

CHWindow* CHWindow::FromHandle(HWND hwnd) {
  return static_cast<CHWindow*>(::GetPropW(hwnd, kBindingProperty));
}

LRESULT CALLBACK CHWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  CHWindow* self = FromHandle(hwnd);
  if (!self) {
    if (msg != WM_NCCREATE && msg != WM_CREATE) return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    self = static_cast<CHWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    if (!self) return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    self->hwnd_ = hwnd;
    ::SetPropW(hwnd, kBindingProperty, self);
  }
  switch (msg) {
    case WM_PAINT: return self->OnPaint(wparam, lparam);
    case WM_ERASEBKGND: return self->OnEraseBkgnd(wparam, lparam);
    case WM_SIZE: return self->OnSize(wparam, lparam);
    case WM_CREATE: return self->OnCreate(wparam, lparam);
    case WM_DESTROY: return self->OnDestroy(wparam, lparam);
    case WM_CLOSE: return self->OnClose(wparam, lparam);
    case WM_NCDESTROY: {
      LRESULT result = self->OnNcDestroy(wparam, lparam);
      self->Detach();
      return result;
    }
    default: {
      bool handled = false;
      LRESULT result = self->OnMessage(msg, wparam, lparam, handled);
      return handled ? result : self->DefaultProc(msg, wparam, lparam);
    }
  }
}
