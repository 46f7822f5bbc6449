#include "ui/color_adjust.h"

#include <algorithm>

namespace {

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

// The epsilon keeps exact values (k / 255 * 255) from truncating to k - 1.
int ToByte(double v) { return Clamp(static_cast<int>(v * 255 + 1e-9), 0, 255); }

}  // namespace

AdjustTables BuildAdjustTables(int hue, int saturation, int lightness) {
  AdjustTables t;
  const int h = Clamp(hue, -180, 180);
  const int hue_shift = h * 255 / 360;
  const int s = Clamp(saturation, -100, 100) * 255 / 100;
  for (int i = 0; i < 256; ++i) {
    int hv = i + hue_shift;
    if (hv < 0) hv += 255;
    if (hv > 255) hv -= 255;
    const int sv = Clamp(i * (s + 255) / 255, 0, 255);
    for (int sector = 0; sector < 6; ++sector) {
      t.hue[sector][i] = static_cast<unsigned char>(hv);
      t.saturation[sector][i] = static_cast<unsigned char>(sv);
    }
    const int lv = lightness > 0 ? i + lightness * (255 - i) / 200 : i + lightness * i / 200;
    t.lightness[i] = static_cast<unsigned char>(Clamp(lv, 0, 255));
  }
  return t;
}

uint32_t AdjustColor(uint32_t colour, const AdjustTables& t) {
  const int r8 = colour & 0xFF, g8 = (colour >> 8) & 0xFF, b8 = (colour >> 16) & 0xFF;
  const int mx8 = std::max({r8, g8, b8}), mn8 = std::min({r8, g8, b8});
  const double mx = mx8 / 255.0, mn = mn8 / 255.0;
  const double l = (mx8 + mn8) / 2.0 / 255.0;
  double h = 0, s = 0;
  if (mx8 != mn8) {
    const double d = mx - mn;
    s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
    if (mx8 == r8) h = (g - b) / d;
    else if (mx8 == g8) h = 2 + (b - r) / d;
    else h = 4 + (r - g) / d;
    h /= 6;
    if (h < 0) h += 1;
  }
  const double h255 = h * 255;
  int sector = 0;
  if (h255 < 21) sector = 0;
  else if (h255 < 64) sector = 1;
  else if (h255 < 106) sector = 2;
  else if (h255 < 149) sector = 3;
  else if (h255 < 192) sector = 4;
  else if (h255 < 234) sector = 5;
  const double nh = t.hue[sector][Clamp(static_cast<int>(h * 255), 0, 255)] / 255.0;
  const double ns = t.saturation[sector][Clamp(static_cast<int>(s * 255), 0, 255)] / 255.0;
  int r, g, b;
  if (ns == 0) {
    r = g = b = ToByte(l);
  } else {
    const double q = l < 0.5 ? l * (1 + ns) : l + ns - l * ns;
    const double p = 2 * l - q;
    r = ToByte(HueToChannel(p, q, nh + 1.0 / 3));
    g = ToByte(HueToChannel(p, q, nh));
    b = ToByte(HueToChannel(p, q, nh - 1.0 / 3));
  }
  return t.lightness[r] | (t.lightness[g] << 8) | (t.lightness[b] << 16);
}
