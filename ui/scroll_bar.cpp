#include "ui/scroll_bar.h"

#include <windowsx.h>

#include <algorithm>

#include "ui/draw.h"
#include "ui/draw_geometry.h"
#include "ui/resource.h"

namespace {
// A drag farther than this to the side of the bar leaves the thumb alone.
constexpr int kDragSlack = 96;
}  // namespace

UIScrollBar::UIScrollBar() { kind_ = kUIScrollBar; }

bool UIScrollBar::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  const JValue* node = resource->Find(path, base);
  if (!node) return true;
  thumb_style_ = resource->GetStyle("thumb", node);
  track_style_ = resource->GetStyle("trackbar", node);
  return true;
}

void UIScrollBar::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}
void UIScrollBar::SetPage(int page) { page_ = page; }
void UIScrollBar::SetPos(int position) { position_ = position; }

void UIScrollBar::Relayout() {
  UIObject::Relayout();
  track_ = rect_;
  // The skin draws no arrows: their areas have zero length.
  if (horizontal_) {
    arrow_up_ = {rect_.left, rect_.top, rect_.left, rect_.bottom};
    arrow_down_ = {rect_.right, rect_.top, rect_.right, rect_.bottom};
  } else {
    arrow_up_ = {rect_.left, rect_.top, rect_.right, rect_.top};
    arrow_down_ = {rect_.left, rect_.bottom, rect_.right, rect_.bottom};
  }
  const int range = maximum_ - minimum_;
  const int start = horizontal_ ? track_.left : track_.top;
  const int tl = horizontal_ ? track_.right - track_.left : track_.bottom - track_.top;
  if (range < 1 || tl <= 0) return;
  const int old_offset = horizontal_ ? thumb_.left - start : thumb_.top - start;
  const bool thumb_empty = IsRectEmpty(&thumb_) != FALSE;
  int offset, length;
  if (page_ > 0) {
    offset = gc::MulDivRound(position_ - minimum_, tl, range);
    length = page_ <= range ? gc::MulDivRound(page_ - 1, tl, range) : tl;
    if (length < min_thumb_) {
      const int old_length = length;
      length = min_thumb_;
      offset = gc::MulDivRound(position_ - minimum_, tl - min_thumb_ + old_length, range);
    }
  } else {
    length = min_thumb_;
    offset = gc::MulDivRound(position_ - minimum_, tl - min_thumb_, range);
    if (!thumb_empty && std::abs(offset - old_offset) < length) offset = old_offset;
  }
  length = std::min(length, tl);
  offset = std::max(0, std::min(offset, tl - length));
  if (horizontal_) {
    thumb_ = {start + offset, track_.top, start + offset + length, track_.bottom};
    page_up_ = {track_.left, track_.top, thumb_.left, track_.bottom};
    page_down_ = {thumb_.right, track_.top, track_.right, track_.bottom};
  } else {
    thumb_ = {track_.left, start + offset, track_.right, start + offset + length};
    page_up_ = {track_.left, track_.top, track_.right, thumb_.top};
    page_down_ = {track_.left, thumb_.bottom, track_.right, track_.bottom};
  }
}

void UIScrollBar::Paint(HDC dc, const RECT&, const RECT&) {
  DrawStyle(track_, track_style_, dc);
  DrawStyle(thumb_, thumb_style_, dc);
}

void UIScrollBar::Notify(UINT code) {
  if (parent_) parent_->OnChildNotify(this, horizontal_ ? WM_HSCROLL : WM_VSCROLL, code, 0);
}

LRESULT UIScrollBar::HandleLButtonDown(UINT, POINT point) {
  if (PtInRect(&arrow_up_, point)) {
    Notify(SB_LINEUP);
  } else if (PtInRect(&arrow_down_, point)) {
    Notify(SB_LINEDOWN);
  } else if (PtInRect(&page_up_, point)) {
    Notify(SB_PAGEUP);
  } else if (PtInRect(&page_down_, point)) {
    Notify(SB_PAGEDOWN);
  } else if (PtInRect(&thumb_, point)) {
    anchor_ = horizontal_ ? point.x - rect_.left : point.y - rect_.top;
    last_notified_ = -1;
    HWND host = GetHostWindow();
    if (!host) return 0;
    SetCapture(host);
    UpdateWindow(host);
    MSG msg;
    while (GetCapture() == host) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // keep the quit for the main loop
        break;
      }
      if (got < 0) break;
      if (msg.message == WM_LBUTTONUP) break;
      if (msg.message == WM_KEYDOWN) {
        if (msg.wParam == VK_ESCAPE) break;
        continue;  // swallowed while dragging
      }
      if (msg.message == WM_MOUSEMOVE && msg.hwnd == host) {
        DragTo(POINT{GET_X_LPARAM(msg.lParam) - rect_.left, GET_Y_LPARAM(msg.lParam) - rect_.top});
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (GetCapture() == host) ReleaseCapture();
    Invalidate();
  }
  return 0;
}

void UIScrollBar::DragTo(POINT point) {
  const int along = Along(point), across = Across(point);
  const int tl = horizontal_ ? track_.right - track_.left : track_.bottom - track_.top;
  const int width = horizontal_ ? rect_.bottom - rect_.top : rect_.right - rect_.left;
  const int track_start = horizontal_ ? track_.left - rect_.left : track_.top - rect_.top;
  if (along < track_start || along >= track_start + tl) return;
  if (across < -kDragSlack || across > width + kDragSlack) return;
  const int length = horizontal_ ? thumb_.right - thumb_.left : thumb_.bottom - thumb_.top;
  int offset = (horizontal_ ? thumb_.left - track_.left : thumb_.top - track_.top) +
               (along - anchor_);
  offset = std::max(0, std::min(offset, tl - length));
  const int start = horizontal_ ? track_.left : track_.top;
  if (horizontal_) {
    thumb_.left = start + offset;
    thumb_.right = thumb_.left + length;
  } else {
    thumb_.top = start + offset;
    thumb_.bottom = thumb_.top + length;
  }
  const int numerator = maximum_ - page_ - minimum_ + 1;
  track_position_ = (numerator > 0 && tl - length > 0)
                        ? gc::MulDivRound(offset, numerator, tl - length)
                        : 0;
  if (track_position_ != last_notified_) {
    last_notified_ = track_position_;
    Notify(SB_THUMBTRACK + 65536u * static_cast<UINT>(track_position_));
  }
  anchor_ = along;
  Invalidate();
}
