// UIPane: a background ("bkgnd") for grouping other controls.
#pragma once

#include "ui/object.h"
#include "ui/skin_style.h"

class UIPane : public UIObject {
 public:
  UIPane();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;

 private:
  SkinStyle background_;
};
