#include "setup/install_fail_wnd.h"

#include <shellapi.h>

#include "base/text.h"
#include "gc_settings.h"
#include "setup/product.h"
#include "setup/work_context.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/resource.h"

namespace {
constexpr int kRetryButtonId = 4561;
constexpr int kCloseButtonId = 4563;
}  // namespace

CInstallFailWnd::CInstallFailWnd() = default;

LRESULT CInstallFailWnd::OnCreate(WPARAM wParam, LPARAM lParam) {
  LRESULT result = UIFrameWindow::OnCreate(wParam, lParam);
  Resize(gc::kInstallWindowWidth, gc::kInstallWindowHeight);
  CenterWindow();
  EnableLayered();
  return result;
}

bool CInstallFailWnd::LoadSkin(IResource* resource, const char* windowName, const JValue* base) {
  CreateSkinControl(kUIPane, resource, this, "InstallFailWnd/errorlogo", nullptr);
  if (auto* title = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "MainWindow/title", nullptr)))
    title->SetText(gc::kProductTitle);
  if (auto* heading = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "InstallFailWnd/L_error", nullptr)))
    heading->SetText(L"安装失败!");
  error_label_ = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "InstallFailWnd/L_errorinfo", nullptr));
  if (error_label_) error_label_->SetText(L"info");
  retry_button_ = static_cast<UIButton*>(CreateSkinControl(kUIButton, resource, this, "MainWindow/InStall", nullptr));
  if (retry_button_) {
    retry_button_->SetText(L"重新安装");
    retry_button_->SetId(kRetryButtonId);
  }
  SetPrimaryButton(retry_button_);
  return UIFrameWindow::LoadSkin(resource, windowName, base);
}

void CInstallFailWnd::SetError(int code, const std::wstring& message) {
  error_code_ = code;
  if (error_label_) error_label_->SetText(message.c_str());
  // A later failure with another code gets its own button text back.
  if (retry_button_) retry_button_->SetText(code == gc::CodeOf(gc::InstallError::kIncompleteArchive) ? L"重新下载" : L"重新安装");
}

LRESULT CInstallFailWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  LRESULT result = UIFrameWindow::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
    case kRetryButtonId:
      if (!owner_) break;
      if (error_code_ == gc::CodeOf(gc::InstallError::kIncompleteArchive)) {
        TextPool pool;
        const std::wstring url = std::wstring(L"http://") + ToWide(gc_settings::kRedirectHost, pool) +
                                 L"/redirect?p=gc_setup";
        ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        EndSetup(0);
      } else {
        ShowWnd(false);
        owner_->ReturnToInstallOptions();
      }
      break;
    case kCloseButtonId:
      EndSetup(1);
      break;
    default:
      break;
  }
  return result;
}

LRESULT CInstallFailWnd::OnClose(WPARAM, LPARAM) {
  // Alt+F4 leaves the setup the way the close button does.
  EndSetup(1);
  return 0;
}

void CInstallFailWnd::EndSetup(int exitCode) {
  ShowWnd(false);
  ::PostQuitMessage(exitCode);
}
