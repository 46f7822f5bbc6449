// UIHeader: column titles over a list, separated by splitter images.
#pragma once

#include <string>
#include <vector>

#include "ui/object.h"
#include "ui/skin_style.h"

class UIHeader : public UIObject {
 public:
  UIHeader();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;

  void AddColumn(const wchar_t* title, int width);
  size_t ColumnCount() const { return columns_.size(); }
  // Gives 0 for an index past the last column instead of failing.
  int ColumnWidth(size_t index) const { return index < columns_.size() ? columns_[index].width : 0; }
  int GetHeight() const { return height_; }

 private:
  struct Column {
    std::wstring title;
    // In pixels, never negative: AddColumn stores 0 for a negative width.
    int width = 0;
  };
  SkinTextStyle text_style_;
  SkinStyle background_;
  SkinStyle splitter_;
  // Stays 0 until LoadSkin reads it; UIListView then reserves no space for the header.
  int height_ = 0;
  std::vector<Column> columns_;
};
