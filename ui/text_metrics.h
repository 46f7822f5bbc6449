// Text and fill primitives for elements that draw their own caret and
// selection: they measure exactly where DrawStyleText puts each character and
// paint solid areas that stay visible on a layered back buffer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ui/skin_style.h"

namespace gc {

// Advance widths of every prefix of `text` as DrawStyleText lays it out in
// `rect` with `textStyle` on `target`: result[n] is the distance from the left
// edge of the first character to the boundary after the n-th one (result[0] is
// 0). Blanks count, trailing ones included. The layout pads the first glyph
// (about 2 pixels for the usual fonts), so character n starts at
// rect.left + padding + result[n]. Always length + 1 entries, non-decreasing;
// all 0 when the text cannot be measured.
std::vector<int> MeasurePrefixWidths(HDC target, const RECT& rect, const wchar_t* text,
                                     const SkinTextStyle& textStyle);

// Fills `rect` with a non-premultiplied ARGB colour blended over what is
// there, honouring the context's clip. On a 32-bit section (a layered back
// buffer) the pixels get correct premultiplied colour and alpha.
void FillArgbRect(HDC target, const RECT& rect, uint32_t argb);

// DrawStyleText with `color` in place of the style's own colour (same font,
// format, offset and alpha).
void DrawStyleTextInColor(const RECT& rect, const wchar_t* text, const RECT* clip, HDC target,
                          const SkinTextStyle& textStyle, COLORREF color);

}  // namespace gc
