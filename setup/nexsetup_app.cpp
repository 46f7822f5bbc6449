#include "setup/nexsetup_app.h"

#include <objbase.h>

void ApplyProgramIcon(HWND window) {
  if (!window) return;
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  HICON big = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                              ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR | LR_SHARED));
  HICON small = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                LR_DEFAULTCOLOR | LR_SHARED));
  if (big) ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (small) ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

CHNexsetupApp::CHNexsetupApp() = default;

CHNexsetupApp::~CHNexsetupApp() = default;

void CHNexsetupApp::PrepareStartup() {
  gc::RunEarlyStartup(&early_);
  prepared_ = true;
}

bool CHNexsetupApp::InitInstance() {
  com_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  main_ = std::make_unique<CHMainWnd>();
  if (prepared_) main_->AdoptEarlyStartup(early_);
  // The creation runs the start-up sequence.
  main_->Create(nullptr, L"Nexsetup", 0x820A0000, 0x00050000, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr);
  HWND window = main_->GetHwnd();
  if (!window || !::IsWindow(window)) {
    main_.reset();
    return false;
  }
  // A relocated copy handed the confirmed choices goes straight to the progress window.
  if (main_->IsUninstallConfirmed()) return true;
  ::ShowWindow(window, GetShowMode());
  ::UpdateWindow(window);
  return true;
}

bool CHNexsetupApp::ExitInstance() {
  if (main_) {
    if (HWND window = main_->GetHwnd(); window && ::IsWindow(window)) ::DestroyWindow(window);
    main_.reset();
  }
  if (com_) ::CoUninitialize();
  com_ = false;
  return true;
}

CHWindow* CHNexsetupApp::GetMainWnd() { return main_.get(); }
