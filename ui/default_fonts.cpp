#include "ui/default_fonts.h"

namespace gc {
namespace {

HFONT MakeIconTitleFont(LONG weight) {
  LOGFONTW lf = {};
  if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0)) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    lf = metrics.lfMessageFont;
  }
  lf.lfWeight = weight;
  return CreateFontIndirectW(&lf);
}

}  // namespace

HFONT DefaultRegularFont() {
  static HFONT font = MakeIconTitleFont(FW_NORMAL);
  return font;
}

HFONT DefaultBoldFont() {
  static HFONT font = MakeIconTitleFont(FW_BOLD);
  return font;
}

}  // namespace gc
