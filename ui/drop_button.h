// UIDropButton: a button whose release reports a click (low 16 bits of the id)
// like every button; the host drops its menu inside that call.
#pragma once

#include "ui/button.h"

class UIDropButton : public UIButton {
 public:
  UIDropButton();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;
  LRESULT HandleLButtonUp(UINT flags, POINT point) override;
  LRESULT HandleMouseLeave(UINT flags, POINT point) override;
  bool HandleActivate() override;

  // Reports the click: the parent's OnChildNotify, then WM_COMMAND to the host.
  void DropDown();

 private:
  bool dropping_ = false;
};
