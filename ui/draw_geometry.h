// Geometry of drawing and layout, free of any window system: nine-grid pieces,
// foreground alignment, the placement rule of the skin's "size" key, and the
// pixel work behind stretched and 24-bit pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace gc {

struct Box {  // x, y, width, height
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Box& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

struct Edges {  // left, top, right, bottom (a rectangle or four margins)
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Edges& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

struct GridPiece {
  Box source;
  Box dest;
};

struct GridPieces {
  std::array<GridPiece, 9> pieces;
  int count = 0;
};

// The up-to-nine pieces of a background with source `src` and `margins` drawn
// into `dest` (left, top, right, bottom). Corners keep the source size, edges
// and centre stretch. Empty when the destination or the source is empty.
GridPieces NineGridPieces(const Edges& dest, const Box& src, const Edges& margins);

// Top-left corner of a fw x fh foreground in `dest` for alignment code `align`
// (1,2,4,8,16,32,64,128; anything else centres) plus the offset.
void ForegroundOrigin(const Edges& dest, int fw, int fh, int align, int dx, int dy, int* x,
                      int* y);

// Rectangle of an element placed at (x, y, w, h) inside `parent`; negative x/y
// count from the right/bottom edge.
Edges PlaceInParent(const Edges& parent, int x, int y, int w, int h);

// a * b / c with 64-bit intermediate, rounded to nearest like the system's
// MulDiv; -1 when c is 0.
int MulDivRound(int a, int b, int c);

// A rectangle of 32-bit BGRA pixels: `pixels` is its top-left pixel and rows
// are `stride` bytes apart (negative for bottom-up storage).
struct PixelArea {
  unsigned char* pixels = nullptr;
  std::ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
};

// Resamples `src` to a fullWidth x fullHeight image and writes the part of it
// that starts at (x, y) and has the size of `dst`. Each axis on its own:
// enlarging interpolates linearly between pixel centres (edges repeat the
// outermost pixels), shrinking averages the covered source pixels. Only `src`
// is read, so the neighbouring pieces of a nine-grid never bleed in. The
// channels are mixed as stored, which keeps premultiplied pixels premultiplied.
void ResampleSmooth(const PixelArea& src, int fullWidth, int fullHeight, int x, int y,
                    const PixelArea& dst);

// Converts `width` x `height` 24-bit BGR pixels (rows `srcStride` bytes apart)
// into premultiplied BGRA: opaque (alpha 255), except that when `keyed` every
// pixel equal to `key` (a colour value, red in the low byte) becomes fully
// transparent (all four bytes 0).
void OpaqueToPremultiplied(const unsigned char* src, std::ptrdiff_t srcStride, const PixelArea& dst,
                           bool keyed, uint32_t key);

}  // namespace gc
