// The uninstall finished window and the feedback form glued over its lower part. Leaving
// the window ("完成", its close button or Alt+F4) sends the answers and ends the setup.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/frame_window.h"

class CXEditCtrl;
class CUninstallWnd;
class UICheckBox;

class CPopWnd : public UIFrameWindow {
 public:
  static constexpr int kReasonCount = 5;

  explicit CPopWnd(CUninstallWnd* owner);

  LRESULT OnCreate(WPARAM wParam, LPARAM lParam) override;
  // A close request only hides the form: the finished window still refers to it.
  LRESULT OnClose(WPARAM wParam, LPARAM lParam) override;
  bool LoadSkin(IResource* resource, const char* windowName, const JValue* base) override;

  // Reads the ticked reasons and the non-empty texts and sends them; true.
  bool SendFeedbackFromForm();
  // What SendFeedbackFromForm sends: reasons 1..5 ticked, texts of EditBox1, 3 and 4.
  void ReadAnswers(std::vector<int>* reasons, std::vector<std::wstring>* texts);

  UICheckBox* GetReasonBox(int index) const { return checks_[index]; }
  CXEditCtrl* GetTextBox(int number) const;  // 1, 3 or 4

 private:
  UICheckBox* checks_[kReasonCount] = {};
  CXEditCtrl* edit1_ = nullptr;
  CXEditCtrl* edit2_ = nullptr;  // never created
  CXEditCtrl* edit3_ = nullptr;
  CXEditCtrl* edit4_ = nullptr;
  CUninstallWnd* owner_;
};

class CUninstallWnd : public UIFrameWindow {
 public:
  CUninstallWnd();
  ~CUninstallWnd() override;

  LRESULT OnCreate(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnShowWindow(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnWindowPosChanged(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnClose(WPARAM wParam, LPARAM lParam) override;
  bool LoadSkin(IResource* resource, const char* windowName, const JValue* base) override;
  LRESULT OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam) override;

  CPopWnd* GetForm() const { return form_.get(); }

 private:
  void FinishAndExit();

  std::unique_ptr<CPopWnd> form_;
  bool finishing_ = false;
};
