#include "ui/draw_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ui/color_adjust.h"
#include "ui/focus_order.h"

namespace {

using gc::Box;
using gc::Edges;

TEST(NineGrid, CornersKeepSourceSizeEdgesStretch) {
  // A 30 x 40 source with margins (5, 16, 6, 6) into a 100 x 80 rectangle at (10, 20).
  const gc::GridPieces g = gc::NineGridPieces({10, 20, 110, 100}, {2, 3, 30, 40}, {5, 16, 6, 6});
  ASSERT_EQ(g.count, 9);
  const gc::GridPiece expected[9] = {
      {{2, 3, 5, 16}, {10, 20, 5, 16}},           // top-left corner
      {{7, 3, 19, 16}, {15, 20, 89, 16}},         // top edge
      {{26, 3, 6, 16}, {104, 20, 6, 16}},         // top-right corner
      {{2, 19, 5, 18}, {10, 36, 5, 58}},          // left edge
      {{7, 19, 19, 18}, {15, 36, 89, 58}},        // centre
      {{26, 19, 6, 18}, {104, 36, 6, 58}},        // right edge
      {{2, 37, 5, 6}, {10, 94, 5, 6}},            // bottom-left
      {{7, 37, 19, 6}, {15, 94, 89, 6}},          // bottom edge
      {{26, 37, 6, 6}, {104, 94, 6, 6}},          // bottom-right
  };
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(g.pieces[i].source, expected[i].source) << "piece " << i;
    EXPECT_EQ(g.pieces[i].dest, expected[i].dest) << "piece " << i;
  }
}

TEST(NineGrid, PieceSelection) {
  struct Case {
    const char* name;
    Edges margins;
    int count;
  } cases[] = {
      {"no margins: one stretch", {0, 0, 0, 0}, 1},
      {"side margins reach source width: no top edge, centre, bottom edge", {15, 5, 15, 5}, 6},
      {"top and bottom cover the height: no middle row", {3, 20, 3, 20}, 6},
      {"only left", {4, 0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    const gc::GridPieces g = gc::NineGridPieces({0, 0, 200, 100}, {0, 0, 30, 40}, c.margins);
    EXPECT_EQ(g.count, c.count) << c.name;
  }
  const gc::GridPieces whole = gc::NineGridPieces({0, 0, 200, 100}, {4, 5, 30, 40}, {});
  EXPECT_EQ(whole.pieces[0].dest, (Box{0, 0, 200, 100}));
  EXPECT_EQ(whole.pieces[0].source, (Box{4, 5, 30, 40}));
  EXPECT_EQ(gc::NineGridPieces({0, 0, 0, 100}, {0, 0, 30, 40}, {}).count, 0);
  EXPECT_EQ(gc::NineGridPieces({0, 0, 10, 10}, {0, 0, 0, 40}, {}).count, 0);
}

TEST(Foreground, AlignmentCodes) {
  // 200 x 20 rectangle at (26, 8) with a 14 x 14 foreground.
  const Edges r{26, 8, 226, 28};
  struct Case {
    int align, x, y;
  } cases[] = {
      {8, 26, 11},    // middle-left
      {1, 26, 8},     {2, 119, 8},  {4, 212, 8},   {16, 212, 11},
      {32, 26, 14},   {64, 119, 14}, {128, 212, 14},
      {0, 119, 11},   {3, 119, 11},  // not a code: centred
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    gc::ForegroundOrigin(r, 14, 14, c.align, 0, 0, &x, &y);
    EXPECT_EQ(x, c.x) << "al " << c.align;
    EXPECT_EQ(y, c.y) << "al " << c.align;
  }
  int x = 0, y = 0;
  gc::ForegroundOrigin(r, 14, 14, 8, 3, -2, &x, &y);
  EXPECT_EQ(x, 29);
  EXPECT_EQ(y, 9);
  // Centre of an odd-sized negative rectangle truncates toward zero.
  gc::ForegroundOrigin({-11, -11, 0, 0}, 4, 4, 0, 0, 0, &x, &y);
  EXPECT_EQ(x, -5 - 2);
}

TEST(Placement, NegativeOffsetsCountFromFarEdge) {
  struct Case {
    const char* name;
    Edges parent;
    int x, y, w, h;
    Edges expected;
  } cases[] = {
      {"button in 656-wide window", {0, 0, 656, 304}, -303, 141, 194, 67, {353, 141, 547, 208}},
      {"close button in 610-wide window", {0, 0, 610, 430}, -61, 14, 46, 36, {549, 14, 595, 50}},
      {"taskbar box from the bottom", {0, 0, 656, 460}, 318, -111, 210, 24, {318, 349, 528, 373}},
      {"inside an offset parent", {100, 50, 300, 150}, 10, -20, 30, 10, {110, 130, 140, 140}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gc::PlaceInParent(c.parent, c.x, c.y, c.w, c.h), c.expected) << c.name;
}

TEST(MulDivRound, RoundsHalfAwayFromZero) {
  EXPECT_EQ(gc::MulDivRound(5, 3, 2), 8);
  EXPECT_EQ(gc::MulDivRound(-5, 3, 2), -8);
  EXPECT_EQ(gc::MulDivRound(7, 100, 200), 4);
  EXPECT_EQ(gc::MulDivRound(1, 1, 0), -1);
  EXPECT_EQ(gc::MulDivRound(2000000000, 2, 1), -1);  // overflow
}

TEST(ColorAdjust, ZeroAdjustmentIsIdentityUpToHslRounding) {
  const AdjustTables t = BuildAdjustTables(0, 0, 0);
  int worst = 0;
  for (uint32_t r = 0; r < 256; r += 15)
    for (uint32_t g = 0; g < 256; g += 15)
      for (uint32_t b = 0; b < 256; b += 15) {
        const uint32_t c = r | (g << 8) | (b << 16);
        const uint32_t out = AdjustColor(c, t);
        for (int shift = 0; shift < 24; shift += 8)
          worst = std::max(worst, std::abs(static_cast<int>((c >> shift) & 0xFF) -
                                           static_cast<int>((out >> shift) & 0xFF)));
      }
  // Hue goes through 1/255 of the circle; on a fully saturated colour one such
  // step moves a channel by up to 6 levels.
  EXPECT_LE(worst, 6);
  EXPECT_EQ(AdjustColor(0x00808080, t), 0x00808080u);  // greys are exact
  EXPECT_EQ(AdjustColor(0xFFFFFF, t), 0xFFFFFFu);
}

TEST(ColorAdjust, Tables) {
  const AdjustTables t = BuildAdjustTables(90, -100, 50);
  EXPECT_EQ(t.hue[0][0], 63);    // 90 * 255 / 360 = 63
  EXPECT_EQ(t.hue[5][200], 8);   // 263 wraps by 255
  EXPECT_EQ(t.saturation[2][200], 0);
  EXPECT_EQ(t.lightness[55], 55 + 50 * 200 / 200);
  const AdjustTables dark = BuildAdjustTables(-400, 300, -200);  // clamped parameters
  EXPECT_EQ(dark.hue[0][0], 255 - 127);
  EXPECT_EQ(dark.saturation[0][100], 200);
  EXPECT_EQ(dark.lightness[255], 0);
  // Full desaturation turns red grey; lightness +100 turns everything white.
  EXPECT_EQ(AdjustColor(0x0000FF, BuildAdjustTables(0, -100, 0)), 0x7F7F7Fu);
  EXPECT_EQ(AdjustColor(0x123456, BuildAdjustTables(0, 0, 200)), 0xFFFFFFu);
}

// One-channel view of a resampled row: the first byte of each pixel.
std::vector<int> Resampled(const std::vector<unsigned char>& src_first_bytes, int full, int x,
                           int width) {
  std::vector<unsigned char> src;
  for (unsigned char v : src_first_bytes) src.insert(src.end(), {v, v, v, 255});
  std::vector<unsigned char> dst(static_cast<size_t>(width) * 4, 0xEE);
  gc::ResampleSmooth({src.data(), 0, static_cast<int>(src_first_bytes.size()), 1}, full, 1, x, 0,
                     {dst.data(), 0, width, 1});
  std::vector<int> out;
  for (int i = 0; i < width; ++i) out.push_back(dst[static_cast<size_t>(i) * 4]);
  return out;
}

TEST(ResampleSmooth, EnlargesBetweenCentresShrinksByAveragingAndCutsWindows) {
  struct Case {
    const char* name;
    std::vector<unsigned char> src;
    int full, x, width;
    std::vector<int> expected;
  } cases[] = {
      {"same size", {10, 20, 30}, 3, 0, 3, {10, 20, 30}},
      // Centres of 0..7 map to -0.375, -0.125, 0.125, ...: the ends repeat the edge pixels.
      {"enlarged 2 to 8", {0, 200}, 8, 0, 8, {0, 0, 25, 75, 125, 175, 200, 200}},
      {"window of the enlarged row", {0, 200}, 8, 3, 3, {75, 125, 175}},
      {"halved", {0, 100, 200, 40}, 2, 0, 2, {50, 120}},
      {"one third", {30, 60, 90}, 1, 0, 1, {60}},
      {"single pixel stretched", {77}, 5, 0, 5, {77, 77, 77, 77, 77}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Resampled(c.src, c.full, c.x, c.width), c.expected) << c.name;
}

TEST(OpaqueToPremultiplied, OpaqueExceptTheKeyColour) {
  const unsigned char bgr[] = {1, 2, 3, 255, 0, 255, 255, 0, 254};  // (3,2,1), magenta, near magenta
  unsigned char out[12];
  gc::OpaqueToPremultiplied(bgr, 9, {out, 12, 3, 1}, true, 0x00FF00FFu);
  const unsigned char expected[12] = {1, 2, 3, 255, 0, 0, 0, 0, 255, 0, 254, 255};
  EXPECT_EQ(std::vector<unsigned char>(out, out + 12), std::vector<unsigned char>(expected, expected + 12));
  gc::OpaqueToPremultiplied(bgr, 9, {out, 12, 3, 1}, false, 0x00FF00FFu);
  EXPECT_EQ(out[7], 255);  // without a key every pixel is opaque
}

}  // namespace

// ---- tab order ----------------------------------------------------------------

TEST(FocusOrder, TabSkipsUnusableEntriesAndWraps) {
  const std::vector<bool> usable = {true, false, true, true, false};
  struct Case {
    int current;
    bool backward;
    int next;
    bool wrapped;
  } cases[] = {
      {0, false, 2, false}, {2, false, 3, false}, {3, false, 0, true},   // forward, past the end
      {0, true, 3, true},   {3, true, 2, false},  {2, true, 0, false},   // backward, past the start
      {-1, false, 0, false}, {-1, true, 3, false},                       // nothing focused yet
      {1, false, 2, false},  {4, false, 0, true},                        // from an entry that lost its use
  };
  for (const Case& c : cases) {
    bool wrapped = !c.wrapped;
    EXPECT_EQ(gc::NextFocusIndex(usable, c.current, c.backward, &wrapped), c.next)
        << "from " << c.current << (c.backward ? " backward" : " forward");
    EXPECT_EQ(wrapped, c.wrapped) << "from " << c.current;
  }
}

TEST(FocusOrder, OneOrNoUsableEntry) {
  bool wrapped = false;
  EXPECT_EQ(gc::NextFocusIndex({false, true, false}, 1, false, &wrapped), 1);
  EXPECT_TRUE(wrapped);  // the only entry keeps the focus after a full round
  EXPECT_EQ(gc::NextFocusIndex({false, false}, 0, false, &wrapped), -1);
  EXPECT_EQ(gc::NextFocusIndex({}, -1, true, nullptr), -1);
}
