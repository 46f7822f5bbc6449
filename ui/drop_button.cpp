#include "ui/drop_button.h"

#include "ui/resource.h"

UIDropButton::UIDropButton() { kind_ = kUIDropButton; }

bool UIDropButton::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  const bool ok = UIButton::LoadSkin(resource, path, base);
  for (auto& style : text_styles_) style.format = 262180;  // single line, centred vertically, left, ellipsis
  return ok;
}

void UIDropButton::Paint(HDC dc, const RECT& rect, const RECT&) {
  int index = state_ == kPressed ? kStylePressed : state_ == kLighted ? kStyleLighted
                                                                      : kStyleNormal;
  if (!enabled_) index = kStyleGrayed;
  PaintWith(dc, rect, styles_, index, false);
}

bool UIDropButton::HandleActivate() {
  if (!Reachable()) return false;
  DropDown();
  return true;
}

void UIDropButton::DropDown() {
  NotifyClick(static_cast<WPARAM>(id_ & 0xFFFF));
}

LRESULT UIDropButton::HandleLButtonUp(UINT, POINT) {
  dropping_ = true;
  DropDown();
  dropping_ = false;
  POINT cursor;
  bool inside = false;
  HWND host = GetHostWindow();
  if (host && GetCursorPos(&cursor) && ScreenToClient(host, &cursor))
    inside = PtInRect(&rect_, cursor) != FALSE;
  state_ = inside ? kLighted : kNormal;
  Invalidate();
  return 0;
}

LRESULT UIDropButton::HandleMouseLeave(UINT flags, POINT point) {
  if (dropping_) return 0;
  return UIButton::HandleMouseLeave(flags, point);
}
