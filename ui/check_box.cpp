#include "ui/check_box.h"

#include "ui/resource.h"

UICheckBox::UICheckBox() { kind_ = kUICheckBox; }

void UICheckBox::Paint(HDC dc, const RECT& rect, const RECT&) {
  // Lighted wins over checked; checked boxes otherwise show the pressed look.
  int index = state_ == kLighted ? kStyleLighted
              : (state_ == kPressed || checked_) ? kStylePressed
                                                 : kStyleNormal;
  if (!enabled_) index = kStyleGrayed;
  PaintWith(dc, rect, styles_, index, false);
}

LRESULT UICheckBox::HandleMouseEnter(UINT, POINT) {
  if (Active() && state_ != kLighted) SetState(checked_ ? kPressed : kLighted);
  return 0;
}

LRESULT UICheckBox::HandleMouseLeave(UINT, POINT) {
  if (Active() && state_ != kNormal) SetState(kNormal);
  return 0;
}

LRESULT UICheckBox::HandleLButtonDown(UINT, POINT) {
  if (Active() && state_ != kPressed) SetState(kPressed);
  return 0;
}

LRESULT UICheckBox::HandleLButtonDblClk(UINT flags, POINT point) {
  return HandleLButtonDown(flags, point);
}

LRESULT UICheckBox::HandleLButtonUp(UINT, POINT) {
  // A release whose press happened elsewhere finds the box lighted: no toggle.
  if (!Active() || state_ == kLighted) return 0;
  state_ = kLighted;
  checked_ = !checked_;
  if (checked_) state_ = kPressed;
  Invalidate();
  NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
  NotifyClick(static_cast<WPARAM>(static_cast<UINT>(id_)));
  return 0;
}

bool UICheckBox::HandleActivate() {
  if (!Reachable()) return false;
  checked_ = !checked_;
  state_ = kNormal;
  Invalidate();
  NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
  NotifyClick(static_cast<WPARAM>(static_cast<UINT>(id_)));
  return true;
}

bool UICheckBox::HandleShow(bool) {
  state_ = kNormal;
  return true;
}

void UICheckBox::SetCheck(bool checked) {
  const bool changed = checked_ != checked;
  checked_ = checked;
  if (changed) NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
  state_ = kNormal;
  Invalidate();
}

UICheckBoxEx::UICheckBoxEx() { kind_ = kUICheckBoxEx; }

bool UICheckBoxEx::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  const JValue* node = resource->Find(path, base);
  if (!node) return true;
  LoadIdAndSize(resource, node, true);
  LoadImageStyles(resource, node, "Unchecked/", styles_);
  LoadImageStyles(resource, node, "Checked/", checked_styles_);
  LoadTextStyles(resource, node);
  return true;
}

void UICheckBoxEx::Paint(HDC dc, const RECT& rect, const RECT&) {
  int index = state_ == kPressed ? kStylePressed : state_ == kLighted ? kStyleLighted
                                                                      : kStyleNormal;
  if (!enabled_) index = kStyleGrayed;
  PaintWith(dc, rect, checked_ ? checked_styles_ : styles_, index, false);
}
