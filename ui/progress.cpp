/*
 * Draws the background over the whole bar and then the foreground over a width worked out from the
 * position and range. The setters store their values without clamping and ask for a repaint. Both
 * limits start at 0, and such an empty range shows no filled part.
 */
#include "ui/progress.h"

#include "ui/draw.h"
#include "ui/resource.h"

UIProgress::UIProgress() { kind_ = kUIProgress; }

bool UIProgress::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  const JValue* node = resource->Find(path, base);
  if (!node) return true;
  LoadIdAndSize(resource, node, true);
  background_ = resource->GetStyle("bkgnd", node);
  foreground_ = resource->GetStyle("frgnd", node);
  return true;
}

void UIProgress::Paint(HDC dc, const RECT& rect, const RECT&) {
  DrawStyle(rect, background_, dc);
  long long filled = 0;
  // Multiplies in 64 bits before dividing, which keeps the fraction: 200 pixels at position 25 of
  // 0..100 give 50.
  if (minimum_ < maximum_)
    filled = static_cast<long long>(rect.right - rect.left) * position_ / (maximum_ - minimum_);
  if (filled > 0) {
    // Past the maximum it fills beyond the right edge; the clip cuts it off.
    const RECT part = {rect.left, rect.top, static_cast<LONG>(rect.left + filled), rect.bottom};
    DrawStyle(part, foreground_, dc);
  }
}

void UIProgress::SetPos(int position) {
  const bool changed = position_ != position;
  position_ = position;
  Invalidate();
  // Repeating the same position repaints but raises no accessibility event.
  if (changed) NotifyAccessibleEvent(EVENT_OBJECT_VALUECHANGE);
}

void UIProgress::ResetRange() { SetRange(0, 100); }

void UIProgress::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  Invalidate();
}
