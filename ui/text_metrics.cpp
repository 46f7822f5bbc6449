#include "ui/text_metrics.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>

#include "base/scoped_handle.h"
#include "ui/bitmap.h"
#include "ui/default_fonts.h"
#include "ui/draw.h"

namespace {

// GDI+ measures at most this many ranges per call.
constexpr int kMaxRanges = 32;

// The font DrawStyleText draws with: the style's font, the framework's
// default font, or the context's current font.
std::unique_ptr<Gdiplus::Font> MakeFont(HDC target, HFONT font) {
  if (!font) font = gc::DefaultRegularFont();
  LOGFONTW lf = {};
  if (!font || GetObjectW(font, sizeof(lf), &lf) != sizeof(lf)) {
    HGDIOBJ current = GetCurrentObject(target, OBJ_FONT);
    if (!current || GetObjectW(current, sizeof(lf), &lf) != sizeof(lf)) return nullptr;
  }
  auto made = std::make_unique<Gdiplus::Font>(target, &lf);
  if (made->GetLastStatus() != Gdiplus::Ok) made = std::make_unique<Gdiplus::Font>(target);
  return made;
}

}  // namespace

namespace gc {

std::vector<int> MeasurePrefixWidths(HDC target, const RECT& rect, const wchar_t* text,
                                     const SkinTextStyle& textStyle) {
  const int length = text ? static_cast<int>(wcslen(text)) : 0;
  std::vector<int> widths(length + 1, 0);
  if (!target || length == 0) return widths;
  StartImageDecoder();
  const int saved = SaveDC(target);
  // Measured regions are cut to the context's clip; a paint's clip must not
  // change the answer.
  SelectClipRgn(target, nullptr);
  {
    Gdiplus::Graphics graphics(target);
    std::unique_ptr<Gdiplus::Font> font = MakeFont(target, textStyle.font);
    if (font) {
      Gdiplus::StringFormat format;
      gc::ApplyDrawFormat(format, textStyle.format);
      // Drawing ignores trailing blanks only where they cannot be seen; the
      // caret after a trailing blank must still move past it.
      format.SetFormatFlags(format.GetFormatFlags() |
                            Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
      Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rect.left + textStyle.offset_x),
                            static_cast<Gdiplus::REAL>(rect.top + textStyle.offset_y),
                            static_cast<Gdiplus::REAL>(rect.right - rect.left),
                            static_cast<Gdiplus::REAL>(rect.bottom - rect.top));
      // A left-aligned line keeps every character in place in a wider box;
      // widening it measures characters past the right edge instead of
      // losing them to trimming.
      if (!(textStyle.format & (DT_CENTER | DT_RIGHT)))
        layout.Width = std::max(layout.Width, 100000.0f);
      for (int first = 1; first <= length; first += kMaxRanges) {
        const int count = std::min(kMaxRanges, length - first + 1);
        Gdiplus::CharacterRange ranges[kMaxRanges];
        for (int i = 0; i < count; ++i) ranges[i] = Gdiplus::CharacterRange(0, first + i);
        format.SetMeasurableCharacterRanges(count, ranges);
        Gdiplus::Region regions[kMaxRanges];
        if (graphics.MeasureCharacterRanges(text, length, font.get(), layout, &format, count,
                                            regions) != Gdiplus::Ok)
          break;
        for (int i = 0; i < count; ++i) {
          Gdiplus::RectF box;
          regions[i].GetBounds(&box, &graphics);
          widths[first + i] = static_cast<int>(std::lround(box.Width));
        }
      }
      for (int n = 1; n <= length; ++n) widths[n] = std::max(widths[n], widths[n - 1]);
    }
  }
  RestoreDC(target, saved);
  return widths;
}

void FillArgbRect(HDC target, const RECT& rect, uint32_t argb) {
  if (!target || rect.right <= rect.left || rect.bottom <= rect.top) return;
  const uint32_t alpha = argb >> 24;
  if (alpha == 0) return;
  // One premultiplied pixel stretched by AlphaBlend: it honours the clip and
  // the mapping, and on a 32-bit section computes the alpha channel too.
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ScopedGdiObject pixel(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  ScopedMemDc source(CreateCompatibleDC(target));
  if (!pixel || !bits || !source) return;
  auto premultiply = [alpha](uint32_t c) { return (c * alpha + 127) / 255; };
  auto* px = static_cast<unsigned char*>(bits);
  px[0] = static_cast<unsigned char>(premultiply(argb & 0xFF));          // blue
  px[1] = static_cast<unsigned char>(premultiply((argb >> 8) & 0xFF));   // green
  px[2] = static_cast<unsigned char>(premultiply((argb >> 16) & 0xFF));  // red
  px[3] = static_cast<unsigned char>(alpha);
  HGDIOBJ old = SelectObject(source.get(), pixel.get());
  const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(target, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
             source.get(), 0, 0, 1, 1, blend);
  SelectObject(source.get(), old);
}

void DrawStyleTextInColor(const RECT& rect, const wchar_t* text, const RECT* clip, HDC target,
                          const SkinTextStyle& textStyle, COLORREF color) {
  SkinTextStyle style = textStyle;
  style.color = color;
  DrawStyleText(rect, text, clip, target, style);
}

}  // namespace gc
