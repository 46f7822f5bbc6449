// UIProgress: "bkgnd" over the whole bar, "frgnd" stretched over the filled part.
#pragma once

#include "ui/object.h"
#include "ui/skin_style.h"

class UIProgress : public UIObject {
 public:
  UIProgress();

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  bool LoadSkin(IResource* resource, const char* path, const JValue* base) override;

  void SetPos(int position);
  int GetPos() const { return position_; }
  int GetMinimum() const { return minimum_; }
  int GetMaximum() const { return maximum_; }
  // Minimum 0, maximum 100.
  void ResetRange();
  void SetRange(int minimum, int maximum);

 private:
  int position_ = 0;
  int minimum_ = 0;
  int maximum_ = 0;
  SkinStyle background_;
  SkinStyle foreground_;
};
