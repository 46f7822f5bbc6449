// UIEditBox: a read-only text area that scrolls vertically with its scroll
// bar when the scroll flag is on. Editable boxes derive from it.
#pragma once

#include <string>

#include "ui/object.h"
#include "ui/skin_style.h"

class UIScrollBar;

class UIEditBox : public UIObject {
 public:
  UIEditBox();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;
  void Relayout() override;
  LRESULT HandleMouseWheel(UINT keys, UINT delta, POINT point) override;
  LRESULT OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam) override;

  // A copy of the text.
  virtual std::wstring GetText();
  // Hook for boxes that keep their text in a native edit window.
  virtual void SyncText();

  // Stores the text, re-measures it and repaints.
  void SetText(const wchar_t* text);
  void SetScrollEnabled(bool on);
  UIScrollBar* GetScrollBar() const { return scroll_bar_; }
  int GetScrollOffset() const { return scroll_offset_; }

 protected:
  void ScrollTo(int position);

  SkinStyle background_;
  SkinTextStyle normal_text_;
  SkinTextStyle grayed_text_;
  RECT margins_ = {};
  std::wstring text_;
  bool scroll_enabled_ = false;
  UIScrollBar* scroll_bar_ = nullptr;
  RECT text_rect_ = {};
  int scroll_offset_ = 0;
};
