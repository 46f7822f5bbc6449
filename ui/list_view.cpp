/*
 * Lays out, draws and scrolls rows of text below a header. Relayout decides whether the scroll bar
 * is needed and limits the offset, and RowsArea derives the space left for rows, which painting,
 * hit testing and scrolling share. Wheel and scroll bar input both end in ScrollTo, which keeps
 * the offset in range and the bar in step.
 */
#include "ui/list_view.h"

#include <algorithm>

#include "ui/draw.h"
#include "ui/header_ctrl.h"
#include "ui/resource.h"
#include "ui/scroll_bar.h"

UIListView::UIListView() {
  kind_ = kUIListView;
  // AddChild takes over ownership; header_ and scroll_bar_ are plain pointers for access.
  header_ = AddChild(std::make_unique<UIHeader>());
  scroll_bar_ = AddChild(std::make_unique<UIScrollBar>());
  scroll_bar_->SetVisible(false);
}

bool UIListView::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  const JValue* node = resource->Find(path, base);
  if (!node) return true;
  LoadIdAndSize(resource, node, true);
  if (resource->Find("Header", node)) header_->LoadSkin(resource, "Header", node);
  if (resource->Find("ScrollBar", node)) scroll_bar_->LoadSkin(resource, "ScrollBar", node);
  odd_ = resource->GetStyle("Item/odd", node);
  even_ = resource->GetStyle("Item/even", node);
  selected_style_ = resource->GetStyle("Item/selected", node);
  // A height of 0 is ignored, because Paint and RowAt divide by row_height_.
  if (const int h = resource->GetInt("Item/height", node)) row_height_ = h;
  return true;
}

RECT UIListView::RowsArea() const {
  RECT area = rect_;
  area.top += header_->GetHeight();
  if (scroll_bar_->IsVisible()) area.right -= scroll_bar_->GetTrackWidth();
  return area;
}

void UIListView::Relayout() {
  UIObject::Relayout();
  if (IsRectEmpty(&rect_)) return;
  const int width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
  header_->SetPlacement(0, 0, width, header_->GetHeight() > 0 ? header_->GetHeight() : 0);
  const int view = height - header_->GetHeight();
  const int content = static_cast<int>(rows_.size()) * row_height_;
  // With 10 rows of 28 the content is 280, so a view of 200 needs the bar and scrolls by at most
  // 80. A bar without a track width is never shown.
  const bool need_bar = content > view && scroll_bar_->GetTrackWidth() > 0;
  if (need_bar != scroll_bar_->IsVisible()) scroll_bar_->SetVisible(need_bar);
  if (need_bar) {
    const int bar = scroll_bar_->GetTrackWidth();
    // A taller view or fewer rows must not leave the list scrolled past its end.
    scroll_offset_ = std::min(scroll_offset_, content - view);
    scroll_bar_->SetRange(0, content);
    scroll_bar_->SetPage(view);
    scroll_bar_->SetPos(scroll_offset_);
    scroll_bar_->SetPlacement(width - bar, header_->GetHeight(), bar, view);
  } else {
    scroll_offset_ = 0;
  }
}

void UIListView::Paint(HDC dc, const RECT&, const RECT&) {
  const RECT area = RowsArea();
  // A row scrolled partly out must not spill over the header.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  SkinTextStyle text;
  text.color = text_color_;
  text.format = text_format_;
  // Starts at the first row still in view: at offset 40 and height 28 that is row 1, drawn 12
  // pixels above the area and cut by the clip.
  for (int i = scroll_offset_ / row_height_; i < static_cast<int>(rows_.size()); ++i) {
    const int top = area.top + i * row_height_ - scroll_offset_;
    if (top >= area.bottom) break;
    const RECT row = {area.left, top, area.right, top + row_height_};
    // Styles count rows from one, so index 0 is "odd". Selection overrides both.
    const SkinStyle& style = i == selected_ ? selected_style_ : (i % 2 == 0 ? odd_ : even_);
    DrawStyle(row, style, dc);
    int x = area.left;
    for (size_t c = 0; c < rows_[i].size(); ++c) {
      // A cell beyond the last header column takes the rest of the row.
      const int w = c < header_->ColumnCount() ? header_->ColumnWidth(c) : area.right - x;
      const RECT cell = {x, row.top, std::min<LONG>(x + w, area.right), row.bottom};
      DrawStyleText(cell, rows_[i][c].c_str(), &area, dc, text);
      x += w;
    }
  }
  RestoreDC(dc, saved);
}

int UIListView::RowAt(POINT point) const {
  const RECT area = RowsArea();
  if (!PtInRect(&area, point)) return -1;
  // Adding the offset turns a window position into a content position; the space below the last
  // row gives -1.
  const int index = (point.y - area.top + scroll_offset_) / row_height_;
  return index < static_cast<int>(rows_.size()) ? index : -1;
}

LRESULT UIListView::HandleLButtonDown(UINT, POINT point) {
  const int row = RowAt(point);
  if (row >= 0 && row != selected_) {
    selected_ = row;
    Invalidate();
  }
  return 0;
}

LRESULT UIListView::HandleMouseMove(UINT, POINT point) {
  const int row = RowAt(point);
  if (row != hot_) {
    hot_ = row;
    Invalidate();
  }
  return 0;
}

// Limits any offset to the range from 0 to the last full view, so callers can pass values beyond
// either end.
void UIListView::ScrollTo(int offset) {
  const RECT area = RowsArea();
  const int last = std::max(0, static_cast<int>(rows_.size()) * row_height_ -
                                   static_cast<int>(area.bottom - area.top));
  scroll_offset_ = std::max(0, std::min(offset, last));
  scroll_bar_->SetPos(scroll_offset_);
  scroll_bar_->Relayout();
  Invalidate();
}

LRESULT UIListView::HandleMouseWheel(UINT, UINT delta, POINT) {
  if (!scroll_bar_->IsVisible()) return 0;
  // Bit 0x8000 is the sign of a 16-bit wheel delta: set means turned towards the user, which
  // scrolls down. Each message moves one row, whatever the size of the delta.
  ScrollTo(scroll_offset_ + ((delta & 0x8000) ? row_height_ : -row_height_));
  return 1;
}

LRESULT UIListView::OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (sender != scroll_bar_ || msg != WM_VSCROLL)
    return UIObject::OnChildNotify(sender, msg, wParam, lParam);
  const RECT area = RowsArea();
  const int page = area.bottom - area.top;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: ScrollTo(scroll_offset_ - row_height_); break;
    case SB_LINEDOWN: ScrollTo(scroll_offset_ + row_height_); break;
    case SB_PAGEUP: ScrollTo(scroll_offset_ - page); break;
    case SB_PAGEDOWN: ScrollTo(scroll_offset_ + page); break;
    case SB_TOP: ScrollTo(0); break;
    // Far past the end on purpose; ScrollTo cuts it to the last position.
    case SB_BOTTOM: ScrollTo(1 << 30); break;
    // Other codes, such as thumb dragging, follow the track position of the bar.
    default: ScrollTo(scroll_bar_->GetTrackPos()); break;
  }
  return 1;
}

int UIListView::AddRow(std::vector<std::wstring> cells) {
  rows_.push_back(std::move(cells));
  // An empty rectangle means the list has not been placed yet, so there is nothing to lay out.
  if (!IsRectEmpty(&rect_)) Relayout();
  Invalidate();
  return static_cast<int>(rows_.size()) - 1;
}

void UIListView::ClearRows() {
  rows_.clear();
  // Both are row indexes and would point at removed rows.
  selected_ = hot_ = -1;
  scroll_offset_ = 0;
  if (!IsRectEmpty(&rect_)) Relayout();
  Invalidate();
}
