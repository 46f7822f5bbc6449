#include "launcher/gamecenter/vistrel/ch_app.h"

#include <commctrl.h>

#include "launcher/gamecenter/vistrel/ch_window.h"

namespace {
CHApp* g_app = nullptr;
constexpr DWORD kControlClasses = 0x4FF;  // the classic control classes and the rebar classes
}  // namespace

CHApp* GetApp() { return g_app; }

CHApp::CHApp() : show_mode_(0), command_line_(nullptr), instance_(nullptr), previous_instance_(nullptr) {
  g_app = this;
}

CHApp::~CHApp() {
  if (g_app == this) g_app = nullptr;
}

ATOM CHApp::InitApplication(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line,
                            int show_mode) {
  instance_ = instance;
  previous_instance_ = previous_instance;
  command_line_ = command_line;
  show_mode_ = show_mode;
  INITCOMMONCONTROLSEX controls = {sizeof(controls), kControlClasses};
  ::InitCommonControlsEx(&controls);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  window_class.lpfnWndProc = &CHWindow::WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(5));
  window_class.lpszClassName = L"CHWindow";
  return ::RegisterClassExW(&window_class);
}

bool CHApp::PreTranslateMessage(MSG* message) {
  if (!message) return false;
  for (HWND hwnd = message->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
    CHWindow* window = CHWindow::FromHandle(hwnd);
    if (window && window->GetHWND() && window->PreTranslateMessage(message)) return true;
  }
  return false;
}

int CHApp::Run() {
  MSG message;
  BOOL got;
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) continue;
    if (!PreTranslateMessage(&message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  ExitInstance();
  return static_cast<int>(message.wParam);
}
