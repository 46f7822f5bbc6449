#include "ui/button.h"

#include <cstring>

#include "base/json.h"
#include "ui/draw.h"
#include "ui/resource.h"

namespace {
const char* const kStateNames[UIButton::kStyleCount] = {"normal", "grayed", "lighted", "pressed",
                                                        "focused"};
}  // namespace

UIButton::UIButton() {
  kind_ = kUIButton;
  tab_stop_ = true;
}

void UIButton::LoadImageStyles(IResource* resource, const JValue* node, const char* prefix,
                               SkinStyle* styles) {
  for (int i = 0; i < kStyleCount; ++i) {
    const std::string path = std::string(prefix) + kStateNames[i];
    styles[i] = resource->GetStyle(path.c_str(), node);
  }
}

void UIButton::LoadTextStyles(IResource* resource, const JValue* node) {
  const JValue* text_node = resource->Find("Text", node);
  if (!text_node) return;
  margins_ = resource->GetRect("margin", text_node);
  for (int i = 0; i < kStyleCount; ++i)
    text_styles_[i] = resource->GetTextStyle(kStateNames[i], text_node);
}

bool UIButton::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  SetSkinName(path);
  const JValue* node = resource->Find(path, base);
  if (!node) return true;  // a missing node leaves everything zero: never laid out
  LoadIdAndSize(resource, node, true);
  LoadImageStyles(resource, node, "", styles_);
  LoadTextStyles(resource, node);
  LoadLinkCursor(resource, node);
  return true;
}

void UIButton::LoadLinkCursor(IResource* resource, const JValue* node) {
  // "cursor": "hand" marks a button used as a link.
  const JValue* cursor = resource->Find("cursor", node);
  if (cursor && std::strcmp(cursor->ToText(), "hand") == 0)
    SetElementCursor(LoadCursorW(nullptr, IDC_HAND));
}

void UIButton::PaintWith(HDC dc, const RECT& rect, const SkinStyle* styles, int index,
                         bool shift) {
  DrawStyle(rect, styles[index], dc);
  if (text_.empty()) return;
  RECT tr = {rect.left + margins_.left, rect.top + margins_.top, rect.right - margins_.right,
             rect.bottom - margins_.bottom};
  if (shift) OffsetRect(&tr, 1, 1);
  DrawStyleText(tr, text_.c_str(), nullptr, dc, text_styles_[index]);
}

void UIButton::Paint(HDC dc, const RECT& rect, const RECT&) {
  int index = state_ == kPressed ? kStylePressed : state_ == kLighted ? kStyleLighted
                                                                      : kStyleNormal;
  const bool shift = index == kStylePressed && enabled_;
  if (!enabled_) index = kStyleGrayed;
  PaintWith(dc, rect, styles_, index, shift);
}

void UIButton::SetState(int state) {
  if (state_ == state) return;
  state_ = state;
  Invalidate();
}

void UIButton::SetText(const wchar_t* text) {
  text_ = text ? text : L"";
  Invalidate();
}

LRESULT UIButton::HandleMouseEnter(UINT, POINT) {
  if (enabled_ && visible_ && state_ != kLighted) SetState(kLighted);
  return 0;
}

LRESULT UIButton::HandleMouseLeave(UINT, POINT) {
  if (state_ != kNormal) SetState(kNormal);
  return 0;
}

LRESULT UIButton::HandleLButtonDown(UINT, POINT) {
  if (state_ != kPressed) SetState(kPressed);
  return 0;
}

LRESULT UIButton::HandleLButtonDblClk(UINT flags, POINT point) {
  return HandleLButtonDown(flags, point);
}

LRESULT UIButton::HandleLButtonUp(UINT, POINT) {
  if (state_ != kLighted) SetState(kLighted);
  NotifyClick(static_cast<WPARAM>(id_ & 0xFFFF));
  return 0;
}

bool UIButton::HandleActivate() {
  if (!Reachable()) return false;
  NotifyClick(static_cast<WPARAM>(id_ & 0xFFFF));
  return true;
}

bool UIButton::HandleShow(bool) {
  state_ = kNormal;
  return true;
}
