#include "ui/draw_geometry.h"

#include <cmath>
#include <cstdint>
#include <vector>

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

namespace {

struct Tap {
  int index;
  float weight;
};

// For output positions first..first+count-1 of `dst`, the source positions
// each one mixes and their weights (summing to 1).
std::vector<std::vector<Tap>> AxisTaps(int src, int dst, int first, int count) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(count));
  const double scale = static_cast<double>(src) / dst;
  for (int i = first; i < first + count; ++i) {
    std::vector<Tap>& out = taps[static_cast<size_t>(i - first)];
    if (scale <= 1.0) {
      // Pixel centres line up: output centre i + 0.5 maps to source centre (i + 0.5) * scale.
      const double c = (i + 0.5) * scale - 0.5;
      const double lo = std::floor(c);
      const float f = static_cast<float>(c - lo);
      int a = static_cast<int>(lo), b = a + 1;
      if (a < 0) a = 0;
      if (b > src - 1) b = src - 1;
      if (a > src - 1) a = src - 1;
      if (b < 0) b = 0;
      out.push_back({a, 1.0f - f});
      if (f > 0.0f) out.push_back({b, f});
    } else {
      const double lo = i * scale, hi = lo + scale;
      for (int j = static_cast<int>(std::floor(lo)); j < hi && j < src; ++j) {
        const double cover = std::fmin(hi, j + 1.0) - std::fmax(lo, static_cast<double>(j));
        if (cover > 0) out.push_back({j, static_cast<float>(cover / scale)});
      }
    }
  }
  return taps;
}

unsigned char ToByte(float v) {
  const float r = v + 0.5f;
  if (r <= 0.0f) return 0;
  if (r >= 255.0f) return 255;
  return static_cast<unsigned char>(r);
}

}  // namespace

void ResampleSmooth(const PixelArea& src, int fullWidth, int fullHeight, int x0, int y0,
                    const PixelArea& dst) {
  if (!src.pixels || !dst.pixels || src.width <= 0 || src.height <= 0 || dst.width <= 0 ||
      dst.height <= 0 || x0 < 0 || y0 < 0 || x0 + dst.width > fullWidth ||
      y0 + dst.height > fullHeight)
    return;
  const auto across = AxisTaps(src.width, fullWidth, x0, dst.width);
  const auto down = AxisTaps(src.height, fullHeight, y0, dst.height);
  int first_row = src.height, last_row = -1;
  for (const auto& taps : down)
    for (const Tap& t : taps) {
      if (t.index < first_row) first_row = t.index;
      if (t.index > last_row) last_row = t.index;
    }
  if (last_row < first_row) return;
  // Horizontal pass over the source rows in use, into floats; then vertical.
  const size_t row_floats = static_cast<size_t>(dst.width) * 4;
  std::vector<float> rows(static_cast<size_t>(last_row - first_row + 1) * row_floats);
  for (int y = first_row; y <= last_row; ++y) {
    const unsigned char* in = src.pixels + y * src.stride;
    float* out = &rows[static_cast<size_t>(y - first_row) * row_floats];
    for (int x = 0; x < dst.width; ++x, out += 4) {
      float acc[4] = {0, 0, 0, 0};
      for (const Tap& t : across[static_cast<size_t>(x)]) {
        const unsigned char* p = in + t.index * 4;
        for (int c = 0; c < 4; ++c) acc[c] += p[c] * t.weight;
      }
      for (int c = 0; c < 4; ++c) out[c] = acc[c];
    }
  }
  for (int y = 0; y < dst.height; ++y) {
    unsigned char* out = dst.pixels + y * dst.stride;
    const std::vector<Tap>& vt = down[static_cast<size_t>(y)];
    for (int x = 0; x < dst.width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (const Tap& t : vt) {
        const float* p = &rows[static_cast<size_t>(t.index - first_row) * row_floats + x * 4];
        for (int c = 0; c < 4; ++c) acc[c] += p[c] * t.weight;
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = ToByte(acc[c]);
    }
  }
}

void OpaqueToPremultiplied(const unsigned char* src, std::ptrdiff_t srcStride, const PixelArea& dst,
                           bool keyed, uint32_t key) {
  if (!src || !dst.pixels) return;
  const unsigned char kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
  for (int y = 0; y < dst.height; ++y) {
    const unsigned char* in = src + y * srcStride;
    unsigned char* out = dst.pixels + y * dst.stride;
    for (int x = 0; x < dst.width; ++x, in += 3, out += 4) {
      if (keyed && in[0] == kb && in[1] == kg && in[2] == kr) {
        out[0] = out[1] = out[2] = out[3] = 0;
      } else {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
      }
    }
  }
}

}  // namespace gc
