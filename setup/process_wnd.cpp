#include "setup/process_wnd.h"

#include <cstdio>

#include "base/shell_ops.h"
#include "base/text.h"
#include "net/machine_id.h"
#include "net/usage_stats.h"
#include "setup/install_log.h"
#include "setup/install_rules.h"
#include "setup/install_worker.h"
#include "setup/nexsetup_app.h"
#include "setup/product.h"
#include "setup/uninstall_worker.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/progress.h"
#include "ui/resource.h"

namespace {

}  // namespace

// Topmost first, then shown: windows it owns and shows with it stay above it.
void ShowTopmost(HWND window) {
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::ShowWindow(window, SW_SHOW);
}

void FadeOutWindow(UIObject* window) {
  int alpha = 254;
  window->SetWindowAlpha(static_cast<BYTE>(alpha));
  while (alpha > 25) {
    alpha -= 25;
    ::Sleep(30);
    window->SetWindowAlpha(static_cast<BYTE>(alpha));
  }
  if (HWND hwnd = window->GetHwnd()) ::SetWindowPos(hwnd, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  window->Invalidate(nullptr, false);
}

void ShowFadedOut(UIObject* window) {
  window->SetWindowAlpha(4);  // where FadeOutWindow's steps end
  HWND hwnd = window->GetHwnd();
  if (!hwnd) return;
  ::SetWindowPos(hwnd, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
}

CHProcessWnd::CHProcessWnd() {
  error_texts_ = gc::InstallErrorTexts();
  usage_sender = [](const gc::UsageReport& r) { SendUsageStat(r.op, r.v, r.c, r.l, L"", r.e); };
  usage_warmup = [] { GetMachineId(); };
  if (CHSuccessWnd::OffersEnabledInBuild()) offer_suppressed_ = false;
}

CHProcessWnd::~CHProcessWnd() {
  // Never kill the worker: a thread ended while it holds a lock can hang the process.
  StopWork();
}

LRESULT CHProcessWnd::OnTimer(WPARAM, LPARAM) { return 0; }

LRESULT CHProcessWnd::OnClose(WPARAM, LPARAM) { return 0; }

void CHProcessWnd::CreateResultWindow(UIFrameWindow* window) {
  window->Create(hwnd_, L"", WS_POPUP, 0, 0, 0, 0, 0, nullptr);
  ApplyProgramIcon(window->GetHwnd());
}

LRESULT CHProcessWnd::OnCreate(WPARAM wParam, LPARAM lParam) {
  LRESULT result = UIFrameWindow::OnCreate(wParam, lParam);
  if (IsInstaller()) Resize(gc::kInstallWindowWidth, gc::kInstallWindowHeight);
  else Resize(gc::kUninstallWindowWidth, gc::kUninstallWindowHeight);
  CenterWindow();
  EnableLayered();
  ApplyProgramIcon(hwnd_);
  if (IsInstaller()) {
    CreateResultWindow(&success_);
    CreateResultWindow(&fail_);
    fail_.ShowWnd(false);
  } else {
    CreateResultWindow(&uninstalled_);
  }
  return result;
}

bool CHProcessWnd::LoadSkin(IResource* resource, const char* windowName, const JValue* base) {
  if (IsInstaller()) {
    success_.SetOfferFlag(!offer_suppressed_);
    success_.LoadSkin(resource, "InstallSuccessWnd", nullptr);
    if (auto* title = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "MainWindow/title", nullptr)))
      title->SetText(gc::kProductTitle);
    CreateSkinControl(kUIPane, resource, this, "InstallProcessWnd/hot", nullptr);
    tip_label_ = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "InstallProcessWnd/tip", nullptr));
    percent_label_ =
        static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "InstallProcessWnd/tipprocesswnd", nullptr));
    progress_bar_ =
        static_cast<UIProgress*>(CreateSkinControl(kUIProgress, resource, this, "InstallProcessWnd/setupprocess", nullptr));
    if (progress_bar_) progress_bar_->ResetRange();
    fail_.LoadSkin(resource, "InstallFailWnd", nullptr);
  } else {
    uninstalled_.LoadSkin(resource, "UninstalledWindow", nullptr);
    if (auto* title = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "ProcessWindow/Label2", nullptr)))
      title->SetText(L"卸载");
    CreateSkinControl(kUIPane, resource, this, "ProcessWindow/Panel1", nullptr);
    tip_label_ = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "ProcessWindow/Label1", nullptr));
    progress_bar_ =
        static_cast<UIProgress*>(CreateSkinControl(kUIProgress, resource, this, "ProcessWindow/Progress1", nullptr));
    if (progress_bar_) progress_bar_->ResetRange();
  }
  SetTip(IsInstaller() ? L"准备安装..." : L"准备卸载...");
  return UIFrameWindow::LoadSkin(resource, windowName, base);
}

void CHProcessWnd::SetTip(const std::wstring& text) {
  if (tip_label_) tip_label_->SetText(text.c_str());
}

void CHProcessWnd::PostFailed(int code) {
  failed_code_.store(code);
  gc::WorkContext::PostFailed(code);
}

void CHProcessWnd::StartWork() {
  if (IsInstaller()) {
    op = gc::kOpInstall;
    failed_code_.store(0);
    if (!worker_.IsRunning()) {
      worker_.Join();  // a finished earlier attempt (retry after a failure)
      StartInstallThread(worker_, *this);
    }
    if (quiet) worker_.Join();
    return;
  }
  op = gc::kOpUninstall;
  if (!RunUninstall(this, std::wstring())) {
    if (!quiet)
      ::MessageBoxW(hwnd_, L"卸载出现错误, 操作中止.", L"", MB_ICONERROR);
    gc::LogExit(1, L"the uninstall failed");
    ::ExitProcess(1);
  }
}

void CHProcessWnd::StopWork() {
  if (!worker_.IsRunning()) {
    worker_.Join();
    return;
  }
  RequestStop();
  worker_.Join();
}

LRESULT CHProcessWnd::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == SETUP_MSG_DONE) {
    // The worker does not wait for the answer; answering at once also takes the window
    // thread out of the worker's send before it fades and shows windows.
    if (::InSendMessage()) ::ReplyMessage(0);
    HandleWorkDone();
    return 0;
  }
  if (msg == SETUP_MSG_FAILED && wParam == 1) {
    // Quiet mode shows nothing; the code becomes the exit code.
    if (quiet) return 0;
    ShowWnd(false);
    PostProgress(0);
    const int code = static_cast<int>(lParam);
    auto it = error_texts_.find(code);
    if (it == error_texts_.end()) it = error_texts_.emplace(code, std::wstring()).first;
    fail_.SetError(code, it->second);
    ::ShowWindow(fail_.GetHwnd(), SW_SHOW);
    return 0;
  }
  if (msg == SETUP_MSG_PROGRESS && wParam == 1) {
    const int percent = static_cast<int>(lParam);
    if (progress_bar_) {
      progress_bar_->SetPos(percent);
      progress_bar_->Invalidate();
    }
    if (percent_label_) {
      wchar_t text[16];
      std::swprintf(text, 16, L"%d%%", percent);
      percent_label_->SetText(text);
    }
  }
  return UIFrameWindow::DefaultProc(msg, wParam, lParam);
}

void CHProcessWnd::HandleWorkDone() {
  SetTip(L"安装完毕: 100%");
  PostProgress(100);
  // On the window thread the bar also shows 100 at once: the posted report would only be
  // handled after the fade, which would show "100%" beside an older bar.
  if (!quiet) ::SendMessageW(hwnd_, SETUP_MSG_PROGRESS, 1, 100);
  if (IsInstaller()) RunInstallCommands();
  ResultTransition();
}

void CHProcessWnd::FinishWork() { ResultTransition(); }

void CHProcessWnd::RunInstallCommands() { gc::StartInstallCommands(*this); }

void CHProcessWnd::ResultTransition() {
  if (IsInstaller()) success_.SetLaunchCommand(start_path);
  if (quiet) return;
  FadeOutWindow(this);
  if (IsInstaller()) {
    success_.SetStatValues(v, c, l);
    ShowWnd(false);
    ShowTopmost(success_.GetHwnd());
    if (UIButton* button = success_.GetLaunchButton()) button->SetText(L"立即体验");
  } else {
    ShowTopmost(uninstalled_.GetHwnd());
  }
}
