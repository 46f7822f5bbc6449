#include "ui/draw_geometry.h"

#include <cstdint>

namespace gc {

GridPieces NineGridPieces(const Edges& dest, const Box& src, const Edges& m) {
  GridPieces out;
  const int L = dest.left, T = dest.top, R = dest.right, B = dest.bottom;
  const int W = R - L, H = B - T;
  if (W <= 0 || H <= 0 || src.width <= 0 || src.height <= 0) return out;
  const int sx = src.x, sy = src.y, sw = src.width, sh = src.height;
  const int ml = m.left, mt = m.top, mr = m.right, mb = m.bottom;
  auto add = [&out](Box s, Box d) { out.pieces[out.count++] = GridPiece{s, d}; };
  if (mt > 0) {
    if (ml > 0) add({sx, sy, ml, mt}, {L, T, ml, mt});
    if (ml + mr < sw) add({sx + ml, sy, sw - ml - mr, mt}, {L + ml, T, W - ml - mr, mt});
    if (mr > 0) add({sx + sw - mr, sy, mr, mt}, {R - mr, T, mr, mt});
  }
  if (mt + mb < sh) {
    const int srow = sh - mt - mb, drow = H - mt - mb;
    if (ml > 0) add({sx, sy + mt, ml, srow}, {L, T + mt, ml, drow});
    if (ml + mr < sw) add({sx + ml, sy + mt, sw - ml - mr, srow}, {L + ml, T + mt, W - ml - mr, drow});
    if (mr > 0) add({sx + sw - mr, sy + mt, mr, srow}, {R - mr, T + mt, mr, drow});
  }
  if (mb > 0) {
    if (ml > 0) add({sx, sy + sh - mb, ml, mb}, {L, B - mb, ml, mb});
    if (ml + mr < sw) add({sx + ml, sy + sh - mb, sw - ml - mr, mb}, {L + ml, B - mb, W - ml - mr, mb});
    if (mr > 0) add({sx + sw - mr, sy + sh - mb, mr, mb}, {R - mr, B - mb, mr, mb});
  }
  return out;
}

void ForegroundOrigin(const Edges& d, int fw, int fh, int align, int dx, int dy, int* x, int* y) {
  const int cx = (d.left + d.right) / 2 - fw / 2;
  const int cy = (d.top + d.bottom) / 2 - fh / 2;
  int px = cx, py = cy;
  switch (align) {
    case 1: px = d.left; py = d.top; break;
    case 2: py = d.top; break;
    case 4: px = d.right - fw; py = d.top; break;
    case 8: px = d.left; break;
    case 16: px = d.right - fw; break;
    case 32: px = d.left; py = d.bottom - fh; break;
    case 64: py = d.bottom - fh; break;
    case 128: px = d.right - fw; py = d.bottom - fh; break;
    default: break;
  }
  *x = px + dx;
  *y = py + dy;
}

Edges PlaceInParent(const Edges& p, int x, int y, int w, int h) {
  Edges r;
  r.left = (x < 0 ? p.right : p.left) + x;
  r.top = (y < 0 ? p.bottom : p.top) + y;
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  if (c < 0) {
    a = -a;
    c = -c;
  }
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t half = c / 2;
  const int64_t r = product >= 0 ? (product + half) / c : (product - half) / c;
  if (r > 2147483647 || r < -2147483647) return -1;
  return static_cast<int>(r);
}

}  // namespace gc
