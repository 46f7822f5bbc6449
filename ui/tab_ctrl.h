// UITabCtrl: a row of tabs sized from their text widths; a press selects one
// and tells the parent (OnChildNotify WM_COMMAND, id, index).
#pragma once

#include <string>
#include <vector>

#include "ui/object.h"
#include "ui/skin_style.h"

class UITabCtrl : public UIObject {
 public:
  UITabCtrl();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;
  LRESULT HandleLButtonDown(UINT flags, POINT point) override;

  int AddTab(const wchar_t* title);
  int GetSelected() const { return selected_; }
  void SetSelected(int index);

 private:
  RECT TabRect(HDC dc, int index);

  SkinStyle background_;
  SkinStyle item_normal_;
  SkinStyle item_pressed_;
  SkinTextStyle text_normal_;
  SkinTextStyle text_pressed_;
  std::vector<std::wstring> tabs_;
  int selected_ = -1;
};
