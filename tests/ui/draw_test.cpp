#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>

#include "ui/bitmap.h"
#include "ui/color_adjust.h"
#include "ui/draw.h"
#include "ui_test_support.h"

namespace {

using uitest::PixelAt;

void Fill(CHBitmap& b, int x0, int y0, int w, int h, uint32_t argb) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      unsigned char* p = b.Bits() + static_cast<size_t>(b.Height() - 1 - y) * b.Stride() + x * 4;
      p[0] = argb & 0xFF;
      p[1] = (argb >> 8) & 0xFF;
      p[2] = (argb >> 16) & 0xFF;
      p[3] = argb >> 24;
    }
}

// A target section with its own memory context.
struct Target {
  CHBitmap bitmap;
  explicit Target(int w, int h) {
    bitmap.Create(w, h, 32);
    bitmap.Lock();
  }
  ~Target() { bitmap.Unlock(); }
  HDC dc() const { return bitmap.MemDC(); }
  uint32_t at(int x, int y) {
    GdiFlush();
    return PixelAt(bitmap, x, y);
  }
};

TEST(DrawStyle, NineGridFromPixels) {
  // 30 x 40 source, margins (5, 16, 6, 6): each of the nine source pieces has its own colour.
  CHBitmap source;
  ASSERT_TRUE(source.Create(30, 40, 32));
  const int xs[3][2] = {{0, 5}, {5, 19}, {24, 6}};
  const int ys[3][2] = {{0, 16}, {16, 18}, {34, 6}};
  auto colour = [](int row, int col) { return 0xFF000000u | ((row * 3 + col + 1) * 0x1C0000u); };
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      Fill(source, xs[col][0], ys[row][0], xs[col][1], ys[row][1], colour(row, col));
  SkinStyle style;
  style.background = &source;
  style.bg_width = 30;
  style.bg_height = 40;
  style.margin_left = 5;
  style.margin_top = 16;
  style.margin_right = 6;
  style.margin_bottom = 6;

  Target t(120, 100);
  DrawStyle(RECT{10, 10, 110, 90}, style, t.dc());  // 100 x 80
  struct Probe {
    int x, y, row, col;
  } probes[] = {
      {10, 10, 0, 0}, {14, 25, 0, 0},    // top-left corner keeps 5 x 16
      {15, 10, 0, 1}, {103, 25, 0, 1},   // top edge stretched to 89 wide
      {104, 10, 0, 2}, {109, 25, 0, 2},  // top-right corner 6 wide
      {10, 26, 1, 0}, {14, 83, 1, 0},    // left edge stretched to 58 high
      {60, 50, 1, 1},                    // centre
      {109, 83, 1, 2},
      {10, 84, 2, 0}, {14, 89, 2, 0},    // bottom-left 5 x 6
      {60, 89, 2, 1}, {109, 89, 2, 2},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(t.at(p.x, p.y), colour(p.row, p.col)) << p.x << "," << p.y;
  EXPECT_EQ(t.at(9, 9), 0u);  // nothing outside the rectangle
  EXPECT_EQ(t.at(110, 90), 0u);

  // With the side margins reaching the source width the edges and centre go.
  style.margin_left = 15;
  style.margin_right = 15;
  Target t2(120, 100);
  DrawStyle(RECT{0, 0, 100, 80}, style, t2.dc());
  EXPECT_EQ(t2.at(50, 40), 0u);
  EXPECT_NE(t2.at(2, 40), 0u);
}

TEST(DrawStyle, ForegroundMiddleLeftLandsAt26x11) {
  auto fg = uitest::SolidBitmap(14, 14, RGB(0, 200, 0));
  ASSERT_TRUE(fg);
  SkinStyle style;
  style.foreground = fg.get();
  style.fg_width = 14;
  style.fg_height = 14;
  style.align = 8;
  Target t(260, 40);
  DrawStyle(RECT{26, 8, 226, 28}, style, t.dc());
  const uint32_t green = 0xFF00C800;
  EXPECT_EQ(t.at(26, 11), green);
  EXPECT_EQ(t.at(39, 24), green);
  EXPECT_EQ(t.at(25, 11), 0u);
  EXPECT_EQ(t.at(26, 10), 0u);
  EXPECT_EQ(t.at(40, 24), 0u);
  EXPECT_EQ(t.at(39, 25), 0u);
}

TEST(DrawStyle, NothingForEmptyRectangleOrMissingImage) {
  auto bg = uitest::SolidBitmap(4, 4, RGB(255, 0, 0));
  SkinStyle style;
  style.background = bg.get();
  style.bg_width = 4;
  style.bg_height = 4;
  Target t(20, 20);
  DrawStyle(RECT{5, 5, 5, 15}, style, t.dc());
  DrawStyle(RECT{5, 5, 15, 15}, SkinStyle{}, t.dc());
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(t.at(x, y), 0u);
}

TEST(DrawStyle, StretchedPiecesAreSmoothAndStayPremultiplied) {
  struct Case {
    const char* name;
    uint32_t left, right;  // premultiplied 0xAARRGGBB
  } cases[] = {
      {"black to white", 0xFF000000u, 0xFFFFFFFFu},
      {"transparent to red", 0x00000000u, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    CHBitmap source;
    ASSERT_TRUE(source.Create(2, 1, 32));
    Fill(source, 0, 0, 1, 1, c.left);
    Fill(source, 1, 0, 1, 1, c.right);
    SkinStyle style;
    style.background = &source;
    style.bg_width = 2;
    style.bg_height = 1;
    Target t(100, 4);
    DrawStyle(RECT{0, 0, 100, 4}, style, t.dc());
    int between = 0;
    uint32_t previous_alpha = 0, previous_red = 0;
    for (int x = 0; x < 100; ++x) {
      const uint32_t p = t.at(x, 2);
      const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
      ASSERT_LE(r, a) << c.name << " at " << x << ": colour above alpha";
      ASSERT_LE(g, a) << c.name << " at " << x;
      ASSERT_GE(a, previous_alpha) << c.name << " at " << x;
      ASSERT_GE(r, previous_red) << c.name << " at " << x;
      if (r > 5 && r < 250) ++between;
      previous_alpha = a;
      previous_red = r;
    }
    EXPECT_GT(between, 30) << c.name << ": a nearest-pixel stretch has only the two ends";
    EXPECT_EQ(t.at(0, 2), c.left) << c.name;
    EXPECT_EQ(t.at(99, 2), c.right) << c.name;
  }
}

// A 24-bit 4 x 4 bitmap: red, with its left half in the key colour magenta.
std::unique_ptr<CHBitmap> RedWithMagentaHalf() {
  auto b = std::make_unique<CHBitmap>();
  if (!b->Create(4, 4, 24)) return nullptr;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      unsigned char* p = b->Bits() + y * b->Stride() + x * 3;
      const bool key = x < 2;
      p[0] = key ? 255 : 0;  // blue
      p[1] = 0;
      p[2] = 255;  // red
    }
  return b;
}

TEST(DrawStyle, TwentyFourBitPiecesCarryAlphaIntoA32BitTarget) {
  auto image = RedWithMagentaHalf();
  ASSERT_TRUE(image);
  const uint32_t red = 0xFFFF0000u, magenta = 0xFFFF00FFu, backdrop = 0x80002000u;
  struct Case {
    const char* name;
    bool foreground;
    COLORREF key;      // "bc" / "fc"
    RECT rect;         // drawn into
    int x_key, x_red;  // probe columns inside the key half and the red half
    uint32_t key_expected;
  } cases[] = {
      {"background, same size", false, 0, {10, 10, 14, 14}, 10, 13, magenta},
      {"background, stretched", false, 0, {10, 10, 50, 30}, 12, 45, magenta},
      {"background, keyed", false, RGB(255, 0, 255), {10, 10, 14, 14}, 10, 13, backdrop},
      {"background, keyed and stretched", false, RGB(255, 0, 255), {10, 10, 50, 30}, 12, 45,
       backdrop},
      {"foreground, keyed", true, RGB(255, 0, 255), {10, 10, 14, 14}, 10, 13, backdrop},
  };
  for (const Case& c : cases) {
    Target t(60, 40);
    Fill(t.bitmap, 0, 0, 60, 40, backdrop);  // what key pixels must leave alone
    SkinStyle style;
    if (c.foreground) {
      style.foreground = image.get();
      style.fg_width = style.fg_height = 4;
      style.fg_color_key = c.key;
      style.align = 1;
    } else {
      style.background = image.get();
      style.bg_width = style.bg_height = 4;
      style.bg_color_key = c.key;
    }
    DrawStyle(c.rect, style, t.dc());
    const int y = c.rect.top + 1;
    EXPECT_EQ(t.at(c.x_red, y), red) << c.name;
    EXPECT_EQ(t.at(c.x_key, y), c.key_expected) << c.name;
    EXPECT_EQ(t.at(c.rect.right, y), backdrop) << c.name << ": outside the rectangle";
  }
}

TEST(DrawStyleText, WhiteTextAtAlpha254) {
  Target t(200, 40);
  SkinTextStyle style;
  style.color = 16777215;
  style.format = 37;
  DrawStyleText(RECT{0, 0, 200, 40}, L"\x2588\x2588\x2588\x2588", nullptr, t.dc(), style);
  int solid = 0, over = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t p = t.at(x, y);
      const uint32_t a = p >> 24;
      if (a == 254 && (p & 0xFFFFFF) == 0xFEFEFE) ++solid;
      if (a == 255) ++over;
    }
  EXPECT_GT(solid, 20) << "fully covered text pixels carry alpha 254";
  EXPECT_EQ(over, 0);
  // Centred both ways: the ink is around the middle, not at the left edge.
  EXPECT_EQ(t.at(1, 20), 0u);
}

TEST(DrawStyleText, MeasureWrapsToWidth) {
  SkinTextStyle style;
  const SIZE one = MeasureStyleText(nullptr, style, RECT{0, 0, 1000, 10}, L"abc");
  const SIZE wrapped = MeasureStyleText(nullptr, style, RECT{0, 0, 30, 10},
                                        L"abc abc abc abc abc abc");
  EXPECT_GT(one.cx, 0);
  EXPECT_GT(one.cy, 0);
  EXPECT_LE(wrapped.cx, 31);
  EXPECT_GE(wrapped.cy, 3 * one.cy);
}

// PNG bytes of a 2 x 1 image made with the platform encoder.
std::string EncodePng(Gdiplus::PixelFormat format, Gdiplus::Color left, Gdiplus::Color right) {
  gc::StartImageDecoder();
  std::string out;
  Gdiplus::Bitmap image(2, 1, format);
  image.SetPixel(0, 0, left);
  image.SetPixel(1, 0, right);
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) return out;
  const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
  if (image.Save(stream, &png, nullptr) == Gdiplus::Ok) {
    HGLOBAL mem = nullptr;
    GetHGlobalFromStream(stream, &mem);
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    const char* bytes = static_cast<const char*>(GlobalLock(mem));
    out.assign(bytes, static_cast<size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(mem);
  }
  stream->Release();
  return out;
}

TEST(CHBitmap, DecodesAlphaPngTo32BitPremultiplied) {
  const std::string png = EncodePng(PixelFormat32bppARGB, Gdiplus::Color(128, 255, 0, 0),
                                    Gdiplus::Color(255, 0, 0, 255));
  ASSERT_FALSE(png.empty());
  CHBitmap b;
  ASSERT_TRUE(b.DecodeImage(png.data(), png.size()));
  EXPECT_EQ(b.BitsPerPixel(), 32);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Stride(), 8);
  const uint32_t half_red = PixelAt(b, 0, 0);
  EXPECT_EQ(half_red >> 24, 128u);
  EXPECT_NEAR(static_cast<int>((half_red >> 16) & 0xFF), 128, 1);  // premultiplied
  EXPECT_EQ(PixelAt(b, 1, 0), 0xFF0000FFu);
}

TEST(CHBitmap, DecodesOpaquePngTo24Bit) {
  const std::string png = EncodePng(PixelFormat24bppRGB, Gdiplus::Color(255, 10, 20, 30),
                                    Gdiplus::Color(255, 40, 50, 60));
  ASSERT_FALSE(png.empty());
  CHBitmap b;
  ASSERT_TRUE(b.DecodeImage(png.data(), png.size()));
  EXPECT_EQ(b.BitsPerPixel(), 24);
  EXPECT_EQ(b.Stride(), 8);  // 6 bytes rounded up to 4
  const unsigned char* p = b.Bits();
  EXPECT_EQ(p[0], 30);  // blue, green, red
  EXPECT_EQ(p[2], 10);
  EXPECT_EQ(p[5], 40);
}

TEST(CHBitmap, RejectsBadInput) {
  CHBitmap b;
  EXPECT_FALSE(b.Create(4, 4, 16));
  EXPECT_FALSE(b.Create(0, 4, 32));
  const char junk[] = "not an image";
  EXPECT_FALSE(b.DecodeImage(junk, sizeof(junk)));
  EXPECT_EQ(b.Handle(), nullptr);
  BITMAPINFOHEADER h = {sizeof(h), 3, 2, 1, 24, BI_RGB};
  std::string bits(24, '\x7f');  // stride 12 x 2 rows
  EXPECT_TRUE(b.CreateCopy(&h, bits.data(), bits.size()));
  EXPECT_EQ(b.Bits()[11], 0x7f);
  EXPECT_TRUE(b.Lock());
  EXPECT_FALSE(b.Lock());  // already locked: the first caller unlocks
  EXPECT_EQ(b.Unlock(), b.Handle());
  EXPECT_FALSE(b.CreateCopy(&h, bits.data(), bits.size() - 1));
  EXPECT_EQ(b.Handle(), nullptr);
  h.biCompression = BI_RLE8;
  EXPECT_FALSE(b.CreateCopy(&h, bits.data(), bits.size()));
}

// Counts the pixels that text drawing inked in a fresh target.
int InkedPixels(const wchar_t* text) {
  Target t(120, 30);
  SkinTextStyle style;
  style.color = RGB(255, 255, 255);
  DrawStyleText(RECT{0, 0, 120, 30}, text, nullptr, t.dc(), style);
  int inked = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) inked += t.at(x, y) != 0;
  return inked;
}

TEST(ImageDecoder, OutlivesTheLastBitmap) {
  ASSERT_TRUE(gc::StartImageDecoder());
  Gdiplus::Bitmap image(2, 1, PixelFormat32bppARGB);  // a GDI+ object made outside CHBitmap
  {
    CHBitmap last;
    ASSERT_TRUE(last.Create(1, 1, 32));
  }
  // Wine's GDI+ keeps serving objects after a shutdown, so the state is asked too.
  EXPECT_TRUE(gc::ImageDecoderRunning());
  Gdiplus::Color read;
  EXPECT_EQ(image.SetPixel(1, 0, Gdiplus::Color(255, 10, 20, 30)), Gdiplus::Ok);
  EXPECT_EQ(image.GetPixel(1, 0, &read), Gdiplus::Ok);
  EXPECT_EQ(read.GetB(), 30);
  EXPECT_GT(InkedPixels(L"\x2588\x2588"), 50);
}

class DecoderApp : public CHApp {
 public:
  bool InitInstance() override { return true; }
  bool ExitInstance() override { return true; }
  CHWindow* GetMainWnd() override { return nullptr; }
};

TEST(ImageDecoder, RunsAsLongAsTheApplicationObject) {
  {
    DecoderApp app;  // replaces the test app of the support header for this test
    app.InitApplication(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOW);
    EXPECT_TRUE(gc::ImageDecoderRunning());
    { CHBitmap b; }
    EXPECT_TRUE(gc::ImageDecoderRunning());
    EXPECT_GT(InkedPixels(L"\x2588\x2588"), 50);
  }
  EXPECT_FALSE(gc::ImageDecoderRunning());  // ended with the application
  EXPECT_GT(InkedPixels(L"\x2588\x2588"), 50);  // text drawing starts it again on demand
}

TEST(AdjustBitmap, IdentityKeepsPixelsAndAlpha) {
  auto b = uitest::SolidBitmap(3, 3, RGB(200, 100, 50), 255);
  const uint32_t before = PixelAt(*b, 1, 1);
  AdjustBitmap(b.get(), 0, 0, 0);
  const uint32_t after = PixelAt(*b, 1, 1);
  EXPECT_EQ(after >> 24, 255u);
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_NEAR(static_cast<int>((after >> shift) & 0xFF), static_cast<int>((before >> shift) & 0xFF), 3);
  // Channels in colour-value order (red lowest), alpha kept.
  auto fresh = uitest::SolidBitmap(2, 2, RGB(200, 100, 50), 255);
  AdjustBitmap(fresh.get(), 40, 10, 30);
  const uint32_t want = AdjustColor(RGB(200, 100, 50), BuildAdjustTables(40, 10, 30));
  EXPECT_EQ(PixelAt(*fresh, 1, 1), 0xFF000000u | (GetRValue(want) << 16) |
                                       (GetGValue(want) << 8) | GetBValue(want));
  EXPECT_NE(want, static_cast<uint32_t>(RGB(200, 100, 50)));
}

}  // namespace
