// UIListView: rows of texts under a header, alternating "odd"/"even" row
// styles, a "selected" style for the row picked by a press, and a scroll bar
// that appears when the rows do not fit.
#pragma once

#include <string>
#include <vector>

#include "ui/object.h"
#include "ui/skin_style.h"

class UIHeader;
class UIScrollBar;

class UIListView : public UIObject {
 public:
  UIListView();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;
  void Relayout() override;
  LRESULT HandleLButtonDown(UINT flags, POINT point) override;
  LRESULT HandleMouseMove(UINT flags, POINT point) override;
  LRESULT HandleMouseWheel(UINT keys, UINT delta, POINT point) override;
  LRESULT OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Appends a row (one text per header column); returns its index.
  int AddRow(std::vector<std::wstring> cells);
  void ClearRows();
  int GetSelected() const { return selected_; }
  int GetHot() const { return hot_; }
  int GetScrollOffset() const { return scroll_offset_; }
  UIHeader* GetHeader() const { return header_; }

 private:
  RECT RowsArea() const;
  int RowAt(POINT point) const;
  void ScrollTo(int offset);

  UIHeader* header_ = nullptr;
  UIScrollBar* scroll_bar_ = nullptr;
  SkinStyle odd_;
  SkinStyle even_;
  SkinStyle selected_style_;
  int row_height_ = 28;
  COLORREF text_color_ = RGB(255, 255, 255);
  UINT text_format_ = 262181;
  std::vector<std::vector<std::wstring>> rows_;
  int selected_ = -1;
  int hot_ = -1;
  int scroll_offset_ = 0;
};
