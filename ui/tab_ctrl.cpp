#include "ui/tab_ctrl.h"

#include "ui/draw.h"
#include "ui/resource.h"

namespace {
constexpr int kTabPadding = 12;  // each side of a tab's text
}  // namespace

UITabCtrl::UITabCtrl() { kind_ = kUITabCtrl; }

bool UITabCtrl::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  const JValue* node = resource->Find(path, base);
  if (!node) return true;
  LoadIdAndSize(resource, node, true);
  background_ = resource->GetStyle("bkgnd", node);
  item_normal_ = resource->GetStyle("Item/normal", node);
  item_pressed_ = resource->GetStyle("Item/pressed", node);
  text_normal_ = resource->GetTextStyle("Text/normal", node);
  text_pressed_ = resource->GetTextStyle("Text/pressed", node);
  return true;
}

RECT UITabCtrl::TabRect(HDC dc, int index) {
  int x = rect_.left;
  for (int i = 0; i <= index && i < static_cast<int>(tabs_.size()); ++i) {
    const RECT unbounded = {0, 0, 10000, rect_.bottom - rect_.top};
    const SIZE text = MeasureStyleText(dc, i == selected_ ? text_pressed_ : text_normal_,
                                       unbounded, tabs_[i].c_str());
    const int width = text.cx + 2 * kTabPadding;
    if (i == index) return RECT{x, rect_.top, x + width, rect_.bottom};
    x += width;
  }
  return RECT{};
}

void UITabCtrl::Paint(HDC dc, const RECT& rect, const RECT&) {
  DrawStyle(rect, background_, dc);
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
    const RECT tab = TabRect(dc, i);
    const bool on = i == selected_;
    DrawStyle(tab, on ? item_pressed_ : item_normal_, dc);
    DrawStyleText(tab, tabs_[i].c_str(), &rect, dc, on ? text_pressed_ : text_normal_);
  }
}

LRESULT UITabCtrl::HandleLButtonDown(UINT, POINT point) {
  HDC dc = GetMemDC();
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
    const RECT tab = TabRect(dc, i);
    if (PtInRect(&tab, point)) {
      if (i != selected_) {
        SetSelected(i);
        if (parent_) parent_->OnChildNotify(this, WM_COMMAND, static_cast<WPARAM>(id_), i);
      }
      break;
    }
  }
  return 0;
}

int UITabCtrl::AddTab(const wchar_t* title) {
  tabs_.push_back(title ? title : L"");
  if (selected_ < 0) selected_ = 0;
  Invalidate();
  return static_cast<int>(tabs_.size()) - 1;
}

void UITabCtrl::SetSelected(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  selected_ = index;
  Invalidate();
}
