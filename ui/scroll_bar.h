// UIScrollBar: a skinned vertical scroll bar (track and thumb). Page clicks and
// thumb drags notify the parent with OnChildNotify(WM_VSCROLL, code, 0).
#pragma once

#include "ui/object.h"
#include "ui/skin_style.h"

class UIScrollBar : public UIObject {
 public:
  UIScrollBar();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;
  void Relayout() override;
  LRESULT HandleLButtonDown(UINT flags, POINT point) override;

  void SetRange(int minimum, int maximum);
  void SetPage(int page);
  void SetPos(int position);
  int GetMin() const { return minimum_; }
  int GetMax() const { return maximum_; }
  int GetPage() const { return page_; }
  int GetPos() const { return position_; }
  int GetTrackPos() const { return track_position_; }
  void SetMinThumbLength(int length) { min_thumb_ = length; }
  void SetHorizontal(bool horizontal) { horizontal_ = horizontal; }
  // Width of the track image ("trackbar" "bg" width).
  int GetTrackWidth() const { return track_style_.bg_width; }
  const RECT& GetThumbRect() const { return thumb_; }
  // One drag step with `point` relative to the bar (exposed for the drag loop).
  void DragTo(POINT point);

 private:
  int Along(POINT p) const { return horizontal_ ? p.x : p.y; }
  int Across(POINT p) const { return horizontal_ ? p.y : p.x; }
  void Notify(UINT code);

  int minimum_ = 0;
  int maximum_ = 0;
  int page_ = 0;
  int position_ = 0;
  int track_position_ = 0;
  int last_notified_ = -1;
  int anchor_ = 0;
  SkinStyle thumb_style_;
  SkinStyle track_style_;
  bool horizontal_ = false;
  int min_thumb_ = 16;
  RECT track_ = {};
  RECT thumb_ = {};
  RECT page_up_ = {};
  RECT page_down_ = {};
  RECT arrow_up_ = {};
  RECT arrow_down_ = {};
};
