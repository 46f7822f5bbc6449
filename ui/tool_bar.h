// UIToolBar: buttons laid out left to right, vertically centred, drawn from an
// image strip (rows: normal, hot, pressed); a release over an enabled button
// notifies the parent and the host with WM_COMMAND and the button's id.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/object.h"
#include "ui/skin_style.h"

class CHBitmap;
class CHTooltip;

class UIToolBar : public UIObject {
 public:
  UIToolBar();
  ~UIToolBar() override;

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;
  void Relayout() override;
  LRESULT HandleLButtonUp(UINT flags, POINT point) override;
  LRESULT HandleLButtonDown(UINT flags, POINT point) override;
  LRESULT HandleLButtonDblClk(UINT flags, POINT point) override;
  LRESULT HandleMouseMove(UINT flags, POINT point) override;
  LRESULT HandleMouseLeave(UINT flags, POINT point) override;
  void RelayTooltipEvent(MSG* message) override;

  // The strip holds square images side by side, three rows high; not owned.
  void SetImageStrip(CHBitmap* strip) { strip_ = strip; }
  // Appends a button (a separator when `separator`); returns its index.
  int AddButton(int id, int image, const wchar_t* text, bool separator = false);
  void EnableButton(int index, bool enabled);
  int GetHot() const { return hot_; }
  bool IsHotPressed() const { return hot_pressed_; }

 private:
  struct Button {
    int id = 0;
    int image = 0;
    RECT rect = {};
    std::wstring text;
    bool separator = false;
    bool enabled = true;
  };
  int HitButton(POINT point) const;
  void EnsureTooltip();
  void AddTool(size_t index);

  SkinStyle background_;
  SkinStyle separator_;
  std::vector<Button> buttons_;
  CHBitmap* strip_ = nullptr;
  int hot_ = -1;
  bool hot_pressed_ = false;
  std::unique_ptr<CHTooltip> tooltip_window_;
};
