// UIFrameWindow: the skinned top-level window. A host element whose native
// window has no system caption or border; its surface is a client background
// plus four frame parts, it is dragged by its top part, optionally resized by
// its edges, and carries skinned system buttons ("SysBtns/Close" ...).
// Subclasses create it with Create(..., L"CHWindow"), call
// UIFrameWindow::OnCreate first, then LoadSkin(resource, "WindowName", nullptr).
#pragma once

#include "ui/object.h"
#include "ui/skin_style.h"

class UIButton;

class UIFrameWindow : public UIObject {
 public:
  // Frame parts, in their drawing order.
  enum Part { kTop = 0, kLeft, kRight, kBottom, kPartCount };

  UIFrameWindow();
  ~UIFrameWindow() override;

  LRESULT OnNcPaint(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNcActivate(WPARAM wParam, LPARAM lParam) override;
  // Removes WS_BORDER and WS_DLGFRAME; returns 0.
  LRESULT OnCreate(WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  // Reads "Client", "Frames" and creates the "SysBtns" below Find(windowName, base).
  bool LoadSkin(IResource* resource, const char* windowName, const JValue* base) override;
  // System-button clicks become a posted WM_SYSCOMMAND, so the button's own
  // WM_COMMAND reaches the window first; returns 0.
  LRESULT OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnSizeChanged() override;

  const RECT& GetClientRect() const { return client_rect_; }
  const RECT& GetPartRect(Part part) const { return parts_[part].rect; }
  UIButton* GetCloseButton() const { return close_; }
  UIButton* GetRestoreButton() const { return restore_; }
  UIButton* GetMaximizeButton() const { return maximize_; }
  UIButton* GetMinimizeButton() const { return minimize_; }

 private:
  struct FramePart {
    SkinStyle normal;
    SkinStyle grayed;
    RECT rect = {};
  };
  bool ChildCovers(POINT client_point) const;

  FramePart parts_[kPartCount];
  SkinStyle client_style_;
  RECT client_rect_ = {};
  UIButton* close_ = nullptr;
  UIButton* restore_ = nullptr;
  UIButton* maximize_ = nullptr;
  UIButton* minimize_ = nullptr;
};
