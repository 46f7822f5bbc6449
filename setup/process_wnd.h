// CHProcessWnd: the window shown while the setup works, and the owner of that work. It
// holds the work context, starts the install worker (or runs the uninstall), shows the
// status text and progress, and at the end shows the next window: success or failure
// after an install, the finished window with its feedback form after an uninstall.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "base/thread.h"
#include "setup/install_fail_wnd.h"
#include "setup/success_wnd.h"
#include "setup/uninstall_wnd.h"
#include "setup/work_context.h"
#include "ui/frame_window.h"

class UILabel;
class UIProgress;

class CHProcessWnd : public UIFrameWindow, public gc::WorkContext {
 public:
  CHProcessWnd();
  ~CHProcessWnd() override;

  LRESULT OnTimer(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCreate(WPARAM wParam, LPARAM lParam) override;
  // A close request never destroys this window.
  LRESULT OnClose(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool LoadSkin(IResource* resource, const char* windowName, const JValue* base) override;

  // Starts the work for the mode: the install on the worker (awaited in quiet mode), the
  // uninstall on this thread.
  void StartWork();
  // Asks a running install to stop at its next safe point and waits until it has rolled
  // back; returns at once when no install runs.
  void StopWork();
  bool IsWorking() const { return worker_.IsRunning(); }

  // gc::WorkContext
  void SetTip(const std::wstring& text) override;
  void FinishWork() override;
  void HandleWorkDone() override;
  void PostFailed(int code) override;
  HWND window() const override { return hwnd_; }

  // The install error code of the last failure, 0 when none.
  int GetFailedCode() const { return failed_code_.load(); }
  // Whether the success window may fetch offers (cleared in the shipped program).
  void SetOfferSuppressed(bool suppressed) { offer_suppressed_ = suppressed; }

  CHSuccessWnd& GetSuccessWnd() { return success_; }
  CInstallFailWnd& GetFailWnd() { return fail_; }
  CUninstallWnd& GetUninstallWnd() { return uninstalled_; }
  UIProgress* GetProgressBar() const { return progress_bar_; }
  UILabel* GetTipLabel() const { return tip_label_; }
  UILabel* GetPercentLabel() const { return percent_label_; }

 private:
  void RunInstallCommands();
  void ResultTransition();
  void CreateResultWindow(UIFrameWindow* window);

  UILabel* percent_label_ = nullptr;
  UILabel* tip_label_ = nullptr;
  UIProgress* progress_bar_ = nullptr;
  CHSuccessWnd success_;
  CUninstallWnd uninstalled_;
  CInstallFailWnd fail_;
  CHThread worker_;
  std::map<int, std::wstring> error_texts_;
  std::atomic<int> failed_code_{0};
  bool offer_suppressed_ = true;
};

// Lowers a layered window's alpha from 254 in steps of 25 every 30 ms, then shrinks it to
// 1 x 1 and repaints: the way the setup windows leave the screen.
void FadeOutWindow(UIObject* window);
// Shows a window that was never on the screen as FadeOutWindow leaves one: all but
// transparent and one pixel large, still with its taskbar button.
void ShowFadedOut(UIObject* window);
// Shows a window above all others without moving or sizing it.
void ShowTopmost(HWND window);
