#include "ui/edit_box.h"

#include <algorithm>

#include "ui/draw.h"
#include "ui/resource.h"
#include "ui/scroll_bar.h"

UIEditBox::UIEditBox() {
  kind_ = kUIEditBox;
  auto bar = std::make_unique<UIScrollBar>();
  bar->SetMinThumbLength(30);
  scroll_bar_ = AddChild(std::move(bar));
}

bool UIEditBox::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  SetSkinName(path);
  const JValue* node = resource->Find(path, base);
  if (!node) return true;
  LoadIdAndSize(resource, node, true);
  background_ = resource->GetStyle("bkgnd", node);
  if (const JValue* text_node = resource->Find("Text", node)) {
    margins_ = resource->GetRect("margin", text_node);
    normal_text_ = resource->GetTextStyle("normal", text_node);
    grayed_text_ = resource->GetTextStyle("grayed", text_node);
  }
  if (resource->Find("ScrollBar", node)) scroll_bar_->LoadSkin(resource, "ScrollBar", node);
  return true;
}

void UIEditBox::Relayout() {
  UIObject::Relayout();
  if (IsRectEmpty(&rect_)) return;
  text_rect_ = rect_;
  if (!scroll_enabled_ || !scroll_bar_->IsVisible()) return;
  const int bar_width = scroll_bar_->GetTrackWidth();
  text_rect_.right -= bar_width;
  scroll_bar_->SetPlacement(text_rect_.right - rect_.left, 0, bar_width,
                            rect_.bottom - rect_.top);
  const RECT measure = {text_rect_.left + margins_.left, text_rect_.top + margins_.top,
                        text_rect_.right - margins_.right, text_rect_.bottom - margins_.bottom};
  const SIZE needed = MeasureStyleText(GetMemDC(), normal_text_, measure, text_.c_str());
  scroll_bar_->SetRange(0, needed.cy);
  scroll_bar_->SetPage(text_rect_.bottom - text_rect_.top - margins_.top - margins_.bottom);
  scroll_bar_->Relayout();
  scroll_bar_->Invalidate();
}

void UIEditBox::Paint(HDC dc, const RECT& rect, const RECT&) {
  DrawStyle(rect, background_, dc);
  if (text_.empty()) return;
  const RECT view = {text_rect_.left + margins_.left, text_rect_.top + margins_.top,
                     text_rect_.right - margins_.right, text_rect_.bottom - margins_.bottom};
  RECT layout = view;
  layout.top -= scroll_offset_;
  DrawStyleText(layout, text_.c_str(), &view, dc, normal_text_);
}

std::wstring UIEditBox::GetText() { return text_; }

void UIEditBox::SyncText() {}

void UIEditBox::SetText(const wchar_t* text) {
  text_ = text ? text : L"";
  scroll_offset_ = 0;
  scroll_bar_->SetPos(0);
  if (!IsRectEmpty(&rect_)) Relayout();
  Invalidate();
}

void UIEditBox::SetScrollEnabled(bool on) {
  scroll_enabled_ = on;
  if (!IsRectEmpty(&rect_)) Relayout();
  Invalidate();
}

void UIEditBox::ScrollTo(int position) {
  scroll_bar_->SetPos(position);
  scroll_offset_ = position;
  scroll_bar_->Relayout();
  scroll_bar_->Invalidate();
  Invalidate();
}

LRESULT UIEditBox::OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM) {
  if (sender != scroll_bar_ || msg != WM_VSCROLL) return 0;
  const UINT code = LOWORD(wParam);
  if (code > SB_BOTTOM) return 0;
  const int minimum = scroll_bar_->GetMin();
  const int last = scroll_bar_->GetMax() - scroll_bar_->GetPage() - 1;
  int pos = scroll_bar_->GetPos();
  switch (code) {
    case SB_LINEUP: pos = std::max(pos - 1, minimum); break;
    case SB_LINEDOWN: pos = std::min(pos + 1, last); break;
    case SB_PAGEUP: pos = std::max(pos - scroll_bar_->GetPage(), minimum); break;
    case SB_PAGEDOWN: pos = std::min(pos + scroll_bar_->GetPage(), last); break;
    case SB_TOP: pos = minimum; break;
    case SB_BOTTOM: pos = last; break;
    default: pos = scroll_bar_->GetTrackPos(); break;  // thumb position and track
  }
  // Text shorter than the view gives a negative end: never scroll above the top.
  ScrollTo(std::max(pos, minimum));
  return 1;
}

LRESULT UIEditBox::HandleMouseWheel(UINT, UINT delta, POINT) {
  if (!scroll_enabled_) return 0;
  const int minimum = scroll_bar_->GetMin(), maximum = scroll_bar_->GetMax();
  if (maximum - minimum <= 100) return 0;
  const int page = scroll_bar_->GetPage();
  const int step = page / 8;
  int pos = scroll_bar_->GetPos();
  if (delta & 0x8000)  // turned toward the user
    pos = std::min(pos + step, maximum - page + 1);
  else
    pos = std::max(pos - step, minimum);
  ScrollTo(std::max(pos, minimum));
  return 1;
}
