// UIDropButton: a button whose release sends WM_COMMAND (low 16 bits of the id)
// to the host; the host drops its menu inside that call.
#pragma once

#include "ui/button.h"

class UIDropButton : public UIButton {
 public:
  UIDropButton();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;
  LRESULT HandleLButtonUp(UINT flags, POINT point) override;
  LRESULT HandleMouseLeave(UINT flags, POINT point) override;

  void DropDown();

 private:
  bool dropping_ = false;
};
