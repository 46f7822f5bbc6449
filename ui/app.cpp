#include "ui/app.h"

#include <commctrl.h>

#include "ui/bitmap.h"
#include "ui/window.h"

namespace {
CHApp* g_app = nullptr;
}  // namespace

CHApp* GetApp() { return g_app; }

void EnsureCommonControls() {
  // Loading the library costs more than a window's whole start-up under some systems:
  // only the controls that are its own pay for it, when the first one is made.
  static const bool done = [] {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x4FF};
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)done;
}

CHApp::CHApp() { g_app = this; }

CHApp::~CHApp() {
  if (g_app == this) g_app = nullptr;
  if (owns_image_decoder_) gc::StopImageDecoder();
}

ATOM CHApp::InitApplication(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine,
                            int showMode) {
  instance_ = instance;
  previous_instance_ = previousInstance;
  command_line_ = commandLine;
  show_mode_ = showMode;
  owns_image_decoder_ = gc::StartImageDecoder() || owns_image_decoder_;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;  // 0x000B
  wc.lpfnWndProc = CHWindow::SharedWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(5));
  wc.lpszClassName = L"CHWindow";
  return RegisterClassExW(&wc);
}

int CHApp::Run() {
  MSG msg;
  for (;;) {
    // An error return (-1) is handled like an ordinary message.
    if (GetMessageW(&msg, nullptr, 0, 0) == 0) break;
    bool consumed = false;
    for (HWND h = msg.hwnd; h && !consumed;) {
      CHWindow* w = CHWindow::FromHandle(h);
      if (w && w->GetHwnd() && IsWindow(w->GetHwnd()) && w->PreTranslateMessage(&msg))
        consumed = true;
      // Children walk to their parent, top-level windows to their owner.
      h = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? GetAncestor(h, GA_PARENT)
                                                       : GetWindow(h, GW_OWNER);
    }
    if (consumed) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ExitInstance();
  return static_cast<int>(msg.wParam);
}
