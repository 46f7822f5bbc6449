#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/bitmap.h"
#include "ui/draw.h"
#include "ui/text_metrics.h"
#include "ui_test_support.h"

namespace {

using uitest::PixelAt;

constexpr int kW = 320, kH = 40;
const RECT kBox = {10, 0, 300, kH};

// A 32-bit section like a layered back buffer: every pixel starts as `argb`.
struct Canvas {
  CHBitmap bitmap;
  explicit Canvas(uint32_t argb = 0, int bits = 32) {
    bitmap.Create(kW, kH, bits);
    bitmap.Lock();
    Clear(argb);
  }
  ~Canvas() { bitmap.Unlock(); }
  void Clear(uint32_t argb) {
    const int step = bitmap.BitsPerPixel() / 8;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        unsigned char* p = bitmap.Bits() + static_cast<size_t>(y) * bitmap.Stride() + x * step;
        p[0] = argb & 0xFF;
        p[1] = (argb >> 8) & 0xFF;
        p[2] = (argb >> 16) & 0xFF;
        if (step == 4) p[3] = argb >> 24;
      }
  }
  HDC dc() const { return bitmap.MemDC(); }
  uint32_t At(int x, int y) {
    GdiFlush();
    if (bitmap.BitsPerPixel() == 32) return PixelAt(bitmap, x, y);
    const unsigned char* p =
        bitmap.Bits() + static_cast<size_t>(kH - 1 - y) * bitmap.Stride() + x * 3;
    return (p[2] << 16) | (p[1] << 8) | p[0];
  }
  // Columns holding any pixel that differs from `background`.
  std::vector<bool> InkColumns(uint32_t background) {
    std::vector<bool> ink(kW, false);
    for (int x = 0; x < kW; ++x)
      for (int y = 0; y < kH && !ink[x]; ++y) ink[x] = At(x, y) != background;
    return ink;
  }
};

int FirstInk(const std::vector<bool>& ink, int from = 0) {
  for (int x = from; x < kW; ++x)
    if (ink[x]) return x;
  return -1;
}
int LastInk(const std::vector<bool>& ink) {
  for (int x = kW - 1; x >= 0; --x)
    if (ink[x]) return x;
  return -1;
}

SkinTextStyle SingleLine(COLORREF color) {
  SkinTextStyle s;
  s.format = DT_SINGLELINE | DT_VCENTER;
  s.color = color;
  return s;
}

TEST(PrefixWidths, SuffixDrawnAtTheMeasuredWidthLandsWhereTheWholeTextPutsIt) {
  struct Case {
    const wchar_t* text;
    int split;
  } cases[] = {
      {L"C:\\Program Files", 11},  // the prefix ends with the blank
      {L"C:\\Program Files", 3},
      {L"a  b", 3},
      {L"abc def", 4},
  };
  const SkinTextStyle style = SingleLine(RGB(255, 255, 255));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "split " << c.split);
    const std::wstring text = c.text;
    Canvas whole, prefix, suffix;
    const std::vector<int> widths = gc::MeasurePrefixWidths(whole.dc(), kBox, c.text, style);
    ASSERT_EQ(widths.size(), text.size() + 1);
    EXPECT_EQ(widths[0], 0);
    for (size_t n = 1; n < widths.size(); ++n) EXPECT_GT(widths[n], widths[n - 1]) << n;

    DrawStyleText(kBox, c.text, nullptr, whole.dc(), style);
    DrawStyleText(kBox, text.substr(0, c.split).c_str(), nullptr, prefix.dc(), style);
    RECT rest = kBox;
    rest.left += widths[c.split];
    DrawStyleText(rest, text.substr(c.split).c_str(), nullptr, suffix.dc(), style);

    // After the prefix's ink, the whole text's next ink is the suffix's first glyph.
    const int prefix_end = LastInk(prefix.InkColumns(0));
    const int in_whole = FirstInk(whole.InkColumns(0), prefix_end + 1);
    const int drawn_alone = FirstInk(suffix.InkColumns(0));
    ASSERT_GT(prefix_end, 0);
    EXPECT_NEAR(drawn_alone, in_whole, 1);
  }
}

TEST(PrefixWidths, TrailingBlanksClipAndBoxWidthDoNotChangeTheAnswer) {
  Canvas canvas;
  const SkinTextStyle style = SingleLine(0);
  const std::vector<int> full = gc::MeasurePrefixWidths(canvas.dc(), kBox, L"C:\\Program Files", style);
  // The same prefix as a whole text ending in a blank.
  const std::vector<int> cut = gc::MeasurePrefixWidths(canvas.dc(), kBox, L"C:\\Program ", style);
  ASSERT_EQ(cut.size(), 12u);
  EXPECT_EQ(cut[11], full[11]);
  EXPECT_GT(cut[11], cut[10]);

  // A paint's clip and a box narrower than the text.
  const int saved = SaveDC(canvas.dc());
  IntersectClipRect(canvas.dc(), 0, 0, 20, 5);
  EXPECT_EQ(gc::MeasurePrefixWidths(canvas.dc(), kBox, L"C:\\Program Files", style), full);
  RestoreDC(canvas.dc(), saved);
  const RECT narrow = {10, 0, 40, kH};
  EXPECT_EQ(gc::MeasurePrefixWidths(canvas.dc(), narrow, L"C:\\Program Files", style), full);

  EXPECT_EQ(gc::MeasurePrefixWidths(canvas.dc(), kBox, L"", style), std::vector<int>{0});
  EXPECT_EQ(gc::MeasurePrefixWidths(nullptr, kBox, L"ab", style), (std::vector<int>{0, 0, 0}));
}

TEST(FillArgbRect, PremultipliedOnSectionsBlendedOnOpaqueTargets) {
  struct Case {
    const char* name;
    int bits;
    uint32_t before;
    uint32_t fill;
    uint32_t after;
  } cases[] = {
      {"opaque on a cleared layered buffer", 32, 0, 0xFF3399FF, 0xFF3399FF},
      {"half alpha is premultiplied", 32, 0, 0x80FFFFFF, 0x80808080},
      {"caret black alpha 254", 32, 0, 0xFE000000, 0xFE000000},
      {"half black over opaque white", 32, 0xFFFFFFFF, 0x80000000, 0xFF7F7F7F},
      {"fully transparent leaves it", 32, 0xFF102030, 0x00FFFFFF, 0xFF102030},
      {"opaque on a 24-bit target", 24, 0x000000, 0xFF3399FF, 0x3399FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(c.before, c.bits);
    gc::FillArgbRect(canvas.dc(), RECT{5, 5, 15, 25}, c.fill);
    const uint32_t got = canvas.At(10, 10);
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.after >> shift) & 0xFF), 1)
          << std::hex << got;
    EXPECT_EQ(canvas.At(15, 10), c.before);  // right and bottom edges are exclusive
    EXPECT_EQ(canvas.At(10, 25), c.before);
  }
}

TEST(FillArgbRect, StaysInsideTheClip) {
  Canvas canvas;
  const int saved = SaveDC(canvas.dc());
  IntersectClipRect(canvas.dc(), 0, 0, 8, kH);
  gc::FillArgbRect(canvas.dc(), RECT{5, 5, 15, 25}, 0xFF3399FF);
  RestoreDC(canvas.dc(), saved);
  EXPECT_EQ(canvas.At(7, 10), 0xFF3399FFu);
  EXPECT_EQ(canvas.At(8, 10), 0u);
}

TEST(DrawStyleTextInColor, FixedColourSameLayout) {
  const SkinTextStyle red = SingleLine(RGB(255, 0, 0));
  struct Case {
    const char* name;
    uint32_t background;
    COLORREF color;
  } cases[] = {
      {"white on a cleared layered buffer", 0, RGB(255, 255, 255)},
      {"black on opaque white", 0xFFFFFFFF, RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas fixed(c.background), styled(c.background);
    gc::DrawStyleTextInColor(kBox, L"Program Files", nullptr, fixed.dc(), red, c.color);
    DrawStyleText(kBox, L"Program Files", nullptr, styled.dc(), red);
    EXPECT_EQ(fixed.InkColumns(c.background), styled.InkColumns(c.background));
    int inked = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t p = fixed.At(x, y);
        if (p == c.background) continue;
        ++inked;
        // Grey levels only: no trace of the style's red.
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), static_cast<int>(p & 0xFF), 2);
        EXPECT_GT(p >> 24, 0u);  // visible on a layered buffer
      }
    EXPECT_GT(inked, 20);
  }
}

}  // namespace
