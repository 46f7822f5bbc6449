// UIButton: a skinned push button with five image and text styles
// ("normal", "grayed", "lighted", "pressed", "focused") and a text. A release
// over the button is a click, even when the press happened elsewhere; clicks of
// every button kind are reported through UIObject::NotifyClick.
#pragma once

#include <string>

#include "ui/object.h"
#include "ui/skin_style.h"

class UIButton : public UIObject {
 public:
  enum MouseState { kNormal = 0, kLighted = 2, kPressed = 3 };
  enum StyleIndex { kStyleNormal = 0, kStyleGrayed, kStyleLighted, kStylePressed, kStyleFocused,
                    kStyleCount };

  UIButton();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;
  LRESULT HandleLButtonUp(UINT flags, POINT point) override;
  LRESULT HandleLButtonDown(UINT flags, POINT point) override;
  LRESULT HandleLButtonDblClk(UINT flags, POINT point) override;
  LRESULT HandleMouseEnter(UINT flags, POINT point) override;
  LRESULT HandleMouseLeave(UINT flags, POINT point) override;
  bool HandleShow(bool visible) override;
  bool HandleActivate() override;

  // Replaces the text (null gives the empty text) and repaints. UI thread only.
  void SetText(const wchar_t* text);
  const std::wstring& GetText() const { return text_; }
  int GetMouseState() const { return state_; }

 protected:
  // Reads the five image styles below `node` with `prefix` ("" or "Checked/").
  void LoadImageStyles(IResource* resource, const JValue* node, const char* prefix,
                       SkinStyle* styles);
  // Reads "Text": margins and the five text styles.
  void LoadTextStyles(IResource* resource, const JValue* node);
  // Reads "cursor": "hand" shows the hand cursor over the button (a link).
  void LoadLinkCursor(IResource* resource, const JValue* node);
  // Draws styles[index] and the text (moved by (1, 1) when `shift`).
  void PaintWith(HDC dc, const RECT& rect, const SkinStyle* styles, int index, bool shift);
  void SetState(int state);  // stores and invalidates when it changes

  SkinStyle styles_[kStyleCount];
  SkinTextStyle text_styles_[kStyleCount];
  RECT margins_ = {};
  std::wstring text_;
  int state_ = kNormal;
};
