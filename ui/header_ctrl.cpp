/*
 * Draws column titles side by side with a splitter on each inner boundary. LoadSkin supplies the
 * styles and height, AddColumn the titles and widths, and Paint walks the columns from left to
 * right.
 */
#include "ui/header_ctrl.h"

#include "ui/draw.h"
#include "ui/resource.h"

UIHeader::UIHeader() { kind_ = kUIHeader; }

bool UIHeader::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  const JValue* node = resource->Find(path, base);
  // A missing node counts as success and leaves the current look.
  if (!node) return true;
  LoadIdAndSize(resource, node, false);
  text_style_ = resource->GetTextStyle("text", node);
  background_ = resource->GetStyle("bkgnd", node);
  splitter_ = resource->GetStyle("splitter", node);
  height_ = resource->GetInt("height", node);
  return true;
}

void UIHeader::AddColumn(const wchar_t* title, int width) {
  columns_.push_back(Column{title ? title : L"", width > 0 ? width : 0});
  Invalidate();
}

void UIHeader::Paint(HDC dc, const RECT& rect, const RECT&) {
  DrawStyle(rect, background_, dc);
  int x = rect.left;
  const int splitter_width = splitter_.bg_width > 0 ? splitter_.bg_width : 1;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const RECT cell = {x, rect.top, x + columns_[i].width, rect.bottom};
    if (!columns_[i].title.empty())
      DrawStyleText(cell, columns_[i].title.c_str(), &rect, dc, text_style_);
    x = cell.right;
    if (i + 1 < columns_.size()) {
      // Centres the splitter on the boundary: at x = 100 and width 3 it covers 99 up to 102.
      const RECT split = {x - splitter_width / 2, rect.top, x - splitter_width / 2 + splitter_width,
                          rect.bottom};
      DrawStyle(split, splitter_, dc);
    }
  }
}
