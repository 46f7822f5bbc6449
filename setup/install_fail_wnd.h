// CInstallFailWnd: tells the user the install failed and why. "重新安装" returns to the
// install options window; "重新下载" (damaged package) opens the download page and ends the
// setup; the close button (and Alt+F4) ends the setup with exit code 1.
#pragma once

#include <string>

#include "ui/frame_window.h"

class UIButton;
class UILabel;

// What a retry from the failure window goes back to (the main window).
class IInstallFailOwner {
 public:
  // Shows the install options again, with the custom options collapsed.
  virtual void ReturnToInstallOptions() = 0;

 protected:
  ~IInstallFailOwner() = default;
};

class CInstallFailWnd : public UIFrameWindow {
 public:
  CInstallFailWnd();

  LRESULT OnCreate(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnClose(WPARAM wParam, LPARAM lParam) override;
  bool LoadSkin(IResource* resource, const char* windowName, const JValue* base) override;

  // Stores the code and shows the message; code 5 turns the button into "重新下载".
  void SetError(int code, const std::wstring& message);
  int GetErrorCode() const { return error_code_; }
  // The window a retry returns to; until it is set the retry button does nothing.
  void SetOwner(IInstallFailOwner* owner) { owner_ = owner; }
  UILabel* GetErrorLabel() const { return error_label_; }
  UIButton* GetRetryButton() const { return retry_button_; }

 private:
  void EndSetup(int exitCode);

  UILabel* error_label_ = nullptr;
  UIButton* retry_button_ = nullptr;
  int error_code_ = 0;
  IInstallFailOwner* owner_ = nullptr;
};
