#include "ui/draw.h"

#include <objidl.h>
#include <gdiplus.h>

#include "base/scoped_handle.h"
#include "ui/bitmap.h"
#include "ui/color_adjust.h"
#include "ui/default_fonts.h"
#include "ui/draw_geometry.h"

namespace {

gc::Edges ToEdges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

bool Inside(const CHBitmap& image, const gc::Box& s) {
  return s.x >= 0 && s.y >= 0 && s.width > 0 && s.height > 0 &&
         s.x + s.width <= image.Width() && s.y + s.height <= image.Height();
}

// The pixels of `box` (top-down coordinates) of a bottom-up 32-bit bitmap.
gc::PixelArea AreaOf(const CHBitmap& image, const gc::Box& box) {
  return {image.Bits() + static_cast<size_t>(image.Height() - 1 - box.y) * image.Stride() +
              static_cast<size_t>(box.x) * 4,
          -static_cast<std::ptrdiff_t>(image.Stride()), box.width, box.height};
}

// Alpha-blends a source box of a 32-bit premultiplied image. A piece that changes
// size is first resampled smoothly into a temporary section (the system's
// stretch takes the nearest pixel: steps in fills, jagged rounded caps), and only
// the part inside the target's clip is made.
bool Blend(CHBitmap* image, HDC target, const gc::Box& s, const gc::Box& d) {
  if (d.width <= 0 || d.height <= 0) return false;
  const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if ((s.width == d.width && s.height == d.height) || !Inside(*image, s) || !image->Bits()) {
    const bool locked = image->Lock();
    const BOOL ok = image->MemDC() && AlphaBlend(target, d.x, d.y, d.width, d.height,
                                                 image->MemDC(), s.x, s.y, s.width, s.height,
                                                 blend);
    if (locked) image->Unlock();
    return ok != FALSE;
  }
  RECT visible = {d.x, d.y, d.x + d.width, d.y + d.height};
  RECT clip;
  const int clip_kind = GetClipBox(target, &clip);
  if (clip_kind == NULLREGION) return true;
  if (clip_kind != ERROR && !IntersectRect(&visible, &visible, &clip)) return true;
  const int w = visible.right - visible.left, h = visible.bottom - visible.top;
  CHBitmap part;
  if (!part.Create(w, h, 32)) return false;
  GdiFlush();
  gc::ResampleSmooth(AreaOf(*image, s), d.width, d.height, visible.left - d.x, visible.top - d.y,
                     AreaOf(part, {0, 0, w, h}));
  if (!part.Lock()) return false;
  const BOOL ok =
      AlphaBlend(target, visible.left, visible.top, w, h, part.MemDC(), 0, 0, w, h, blend);
  part.Unlock();
  return ok != FALSE;
}

// Draws a source box of a 24-bit image with real alpha: the box becomes
// premultiplied 32-bit pixels (opaque, or fully transparent where `keyed` and
// the colour is `key`) and is blended like any 32-bit piece. Plain copies would
// leave alpha 0, invisible on a layered window, and keyed ones would stretch
// the key colour into its neighbours.
bool DrawOpaque(CHBitmap* image, HDC target, const gc::Box& s, const gc::Box& d, bool keyed,
                COLORREF key) {
  if (d.width <= 0 || d.height <= 0 || !Inside(*image, s) || !image->Bits()) return false;
  CHBitmap piece;
  if (!piece.Create(s.width, s.height, 32)) return false;
  GdiFlush();
  const unsigned char* top = image->Bits() +
                             static_cast<size_t>(image->Height() - 1 - s.y) * image->Stride() +
                             static_cast<size_t>(s.x) * 3;
  gc::OpaqueToPremultiplied(top, -static_cast<std::ptrdiff_t>(image->Stride()),
                            AreaOf(piece, {0, 0, s.width, s.height}), keyed, key);
  return Blend(&piece, target, {0, 0, s.width, s.height}, d);
}

// A GDI+ font from the style's font, the default font, or the target's font.
Gdiplus::Font* MakeFont(HDC target, HFONT font) {
  if (!font) font = gc::DefaultRegularFont();
  LOGFONTW lf = {};
  if (!font || GetObjectW(font, sizeof(lf), &lf) != sizeof(lf)) {
    HGDIOBJ current = GetCurrentObject(target, OBJ_FONT);
    if (!current || GetObjectW(current, sizeof(lf), &lf) != sizeof(lf)) return nullptr;
  }
  auto* f = new Gdiplus::Font(target, &lf);
  if (f->GetLastStatus() != Gdiplus::Ok) {
    delete f;
    return new Gdiplus::Font(target);
  }
  return f;
}

}  // namespace

namespace gc {

void TransparentCopy(CHBitmap* source, int srcX, int srcY, int srcWidth, int srcHeight,
                     HDC target, int destX, int destY, int destWidth, int destHeight,
                     COLORREF transparent) {
  if (!source || srcWidth <= 0 || srcHeight <= 0 || destHeight <= 0 || !source->MemDC()) return;
  const gc::Box s{srcX, srcY, srcWidth, srcHeight}, d{destX, destY, destWidth, destHeight};
  if (source->BitsPerPixel() == 32)
    Blend(source, target, s, d);
  else
    DrawOpaque(source, target, s, d, true, transparent);
}

bool DrawImagePiece(CHBitmap* image, HDC target, const Box& source, const Box& dest) {
  if (!image || !target || !image->Handle()) return false;
  if (image->BitsPerPixel() == 32) return Blend(image, target, source, dest);
  return DrawOpaque(image, target, source, dest, false, 0);
}

}  // namespace gc

void DrawStyle(const RECT& rect, const SkinStyle& style, HDC target) {
  if (!target || rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0) return;
  CHBitmap* bg = style.background;
  if (bg && bg->Handle() && style.bg_width > 0 && style.bg_height > 0) {
    const bool locked = bg->Lock();
    if (bg->MemDC()) {
      const gc::GridPieces grid = gc::NineGridPieces(
          ToEdges(rect), {style.bg_x, style.bg_y, style.bg_width, style.bg_height},
          {style.margin_left, style.margin_top, style.margin_right, style.margin_bottom});
      for (int i = 0; i < grid.count; ++i) {
        const gc::GridPiece& p = grid.pieces[i];
        if (bg->BitsPerPixel() == 32) {
          Blend(bg, target, p.source, p.dest);
        } else if (p.dest.width > 0) {
          if (style.bg_color_key)
            gc::TransparentCopy(bg, p.source.x, p.source.y, p.source.width, p.source.height, target,
                                p.dest.x, p.dest.y, p.dest.width, p.dest.height,
                                style.bg_color_key);
          else
            DrawOpaque(bg, target, p.source, p.dest, false, 0);
        }
      }
    }
    if (locked) bg->Unlock();
  }
  CHBitmap* fg = style.foreground;
  if (fg && fg->Handle() && style.fg_width > 0 && style.fg_height > 0) {
    int x = 0, y = 0;
    gc::ForegroundOrigin(ToEdges(rect), style.fg_width, style.fg_height, style.align,
                         style.offset_x, style.offset_y, &x, &y);
    const bool locked = fg->Lock();
    if (fg->MemDC()) {
      const gc::Box s{style.fg_x, style.fg_y, style.fg_width, style.fg_height};
      if (fg->BitsPerPixel() == 32)
        Blend(fg, target, s, {x, y, s.width, s.height});
      else
        gc::TransparentCopy(fg, s.x, s.y, s.width, s.height, target, x, y, s.width, s.height,
                            style.fg_color_key);
    }
    if (locked) fg->Unlock();
  }
}

void DrawStyleText(const RECT& rect, const wchar_t* text, const RECT* clip, HDC target,
                   const SkinTextStyle& textStyle) {
  if (!target) return;
  if (!text) text = textStyle.text.c_str();
  gc::StartImageDecoder();
  Gdiplus::Graphics graphics(target);
  Gdiplus::Font* font = MakeFont(target, textStyle.font);
  if (!font) return;
  const Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rect.left + textStyle.offset_x),
                              static_cast<Gdiplus::REAL>(rect.top + textStyle.offset_y),
                              static_cast<Gdiplus::REAL>(rect.right - rect.left),
                              static_cast<Gdiplus::REAL>(rect.bottom - rect.top));
  const COLORREF c = textStyle.color;
  // 254, not 255: keeps GDI+ rendering the text itself with its alpha.
  Gdiplus::SolidBrush brush(Gdiplus::Color(254, GetRValue(c), GetGValue(c), GetBValue(c)));
  Gdiplus::StringFormat format;
  gc::ApplyDrawFormat(format, textStyle.format);
  if (clip) {
    // Intersect rather than replace: the painting pipeline's clip of the
    // target context must still hold.
    graphics.SetClip(Gdiplus::Rect(clip->left, clip->top, clip->right - clip->left,
                                   clip->bottom - clip->top),
                     Gdiplus::CombineModeIntersect);
  }
  graphics.DrawString(text, -1, font, layout, &format, &brush);
  delete font;
}

SIZE MeasureStyleText(HDC target, const SkinTextStyle& textStyle, const RECT& rect,
                      const wchar_t* text) {
  SIZE result = {0, 0};
  gc::ScopedMemDc own;
  if (!target) {
    own.reset(CreateCompatibleDC(nullptr));
    target = own.get();
  }
  if (!target) return result;
  if (!text) text = textStyle.text.c_str();
  gc::StartImageDecoder();
  const int saved = SaveDC(target);
  {
    Gdiplus::Graphics graphics(target);
    Gdiplus::Font* font = MakeFont(target, textStyle.font);
    if (font) {
      const Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rect.left),
                                  static_cast<Gdiplus::REAL>(rect.top),
                                  static_cast<Gdiplus::REAL>(rect.right - rect.left),
                                  4294967296.0f);
      Gdiplus::StringFormat format;
      const UINT f = textStyle.format;
      format.SetAlignment((f & DT_CENTER) ? Gdiplus::StringAlignmentCenter
                                          : Gdiplus::StringAlignmentNear);
      if ((f & DT_SINGLELINE) && (f & DT_VCENTER))
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
      Gdiplus::RectF box;
      graphics.MeasureString(text, -1, font, layout, &format, &box);
      result.cx = static_cast<LONG>(box.Width);
      result.cy = static_cast<LONG>(box.Height);
      delete font;
    }
  }
  RestoreDC(target, saved);
  return result;
}

void AdjustBitmap(CHBitmap* bitmap, int hue, int saturation, int lightness) {
  if (!bitmap || !bitmap->Bits()) return;
  const int bpp = bitmap->BitsPerPixel();
  if (bpp != 24 && bpp != 32) return;
  const AdjustTables tables = BuildAdjustTables(hue, saturation, lightness);
  const int step = bpp / 8;
  for (int y = 0; y < bitmap->Height(); ++y) {
    unsigned char* row = bitmap->Bits() + static_cast<size_t>(y) * bitmap->Stride();
    for (int x = 0; x < bitmap->Width(); ++x) {
      unsigned char* px = row + x * step;  // blue, green, red (, alpha)
      const uint32_t c = AdjustColor(px[2] | (px[1] << 8) | (px[0] << 16), tables);
      px[2] = c & 0xFF;
      px[1] = (c >> 8) & 0xFF;
      px[0] = (c >> 16) & 0xFF;
    }
  }
}

namespace gc {

void ApplyDrawFormat(Gdiplus::StringFormat& format, UINT f) {
  format.SetAlignment((f & DT_CENTER) ? Gdiplus::StringAlignmentCenter
                      : (f & DT_RIGHT) ? Gdiplus::StringAlignmentFar
                                       : Gdiplus::StringAlignmentNear);
  format.SetLineAlignment((f & DT_VCENTER) ? Gdiplus::StringAlignmentCenter
                          : (f & DT_BOTTOM) ? Gdiplus::StringAlignmentFar
                                            : Gdiplus::StringAlignmentNear);
  if (f & DT_SINGLELINE) format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
  if (f & DT_END_ELLIPSIS) format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
}

}  // namespace gc
