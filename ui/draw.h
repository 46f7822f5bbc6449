// Drawing primitives: every skinned pixel comes from these.
#pragma once

#include <windows.h>

#include "ui/draw_geometry.h"
#include "ui/skin_style.h"

class CHBitmap;

// Paints a nine-grid background and an aligned foreground into `rect`.
void DrawStyle(const RECT& rect, const SkinStyle& style, HDC target);
// Draws `text` (the style's own text when null) inside `rect` with GDI+,
// alpha 254; `clip` (optional) replaces the surface's clip.
void DrawStyleText(const RECT& rect, const wchar_t* text, const RECT* clip, HDC target,
                   const SkinTextStyle& textStyle);
// The size `text` needs when wrapped to the width of `rect`.
SIZE MeasureStyleText(HDC target, const SkinTextStyle& textStyle, const RECT& rect,
                      const wchar_t* text);
// Adjusts every pixel's colour of a 24/32-bit bitmap in place (alpha kept).
void AdjustBitmap(CHBitmap* bitmap, int hue, int saturation, int lightness);

namespace Gdiplus {
class StringFormat;
}

namespace gc {
// The GDI+ string format DrawStyleText uses for a style's DT_* flags; measuring code
// uses it too so widths agree with what is drawn.
void ApplyDrawFormat(Gdiplus::StringFormat& format, UINT flags);
// Copies a source area with `transparent` as the key colour (24-bit: other
// pixels opaque with alpha 255, key pixels leave the target untouched), or
// alpha-blends it (32-bit). `source` must be locked. Stretches are smooth.
void TransparentCopy(CHBitmap* source, int srcX, int srcY, int srcWidth, int srcHeight,
                     HDC target, int destX, int destY, int destWidth, int destHeight,
                     COLORREF transparent);
// Draws the `source` box of `image` into `dest`: 32-bit images blend their
// premultiplied pixels, 24-bit ones are opaque (alpha 255); a size change is
// resampled smoothly. False when nothing could be drawn.
bool DrawImagePiece(CHBitmap* image, HDC target, const Box& source, const Box& dest);
}  // namespace gc
