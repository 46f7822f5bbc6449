// UILabel: one styled text. SetText may be called from any thread; the lock
// serialises it with painting. Labels never block dragging of a frame window.
#pragma once

#include <windows.h>

#include <string>

#include "ui/object.h"
#include "ui/skin_style.h"

class UILabel : public UIObject {
 public:
  UILabel();
  ~UILabel() override;

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;

  // Thread-safe; null gives the empty text. Repaints through the host window.
  void SetText(const wchar_t* text);
  std::wstring GetText();

 private:
  CRITICAL_SECTION lock_;
  SkinTextStyle style_;
};
