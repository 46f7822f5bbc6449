// Check boxes: UICheckBox toggles on a click and reports it like a button, with
// its full 32-bit id; UICheckBoxEx draws its checked look from a second image set
// ("Checked/...") and its unchecked look from "Unchecked/...".
#pragma once

#include "ui/button.h"

class UICheckBox : public UIButton {
 public:
  UICheckBox();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  LRESULT HandleLButtonUp(UINT flags, POINT point) override;
  LRESULT HandleLButtonDown(UINT flags, POINT point) override;
  LRESULT HandleLButtonDblClk(UINT flags, POINT point) override;
  LRESULT HandleMouseEnter(UINT flags, POINT point) override;
  LRESULT HandleMouseLeave(UINT flags, POINT point) override;
  bool HandleShow(bool visible) override;
  // Space toggles the box and reports it as a click does.
  bool HandleActivate() override;

  // Sets the flag and repaints; no notification.
  void SetCheck(bool checked);
  bool GetCheck() const { return checked_; }

 protected:
  bool Active() const { return enabled_ && visible_; }
  bool checked_ = false;
};

class UICheckBoxEx : public UICheckBox {
 public:
  UICheckBoxEx();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;

 private:
  SkinStyle checked_styles_[kStyleCount];
};
