// Hue / saturation / lightness adjustment of colours (red in the lowest byte),
// free of any window system. Hue in degrees, saturation and lightness in percent.
#pragma once

#include <cstdint>

struct AdjustTables {
  unsigned char hue[6][256];
  unsigned char saturation[6][256];
  unsigned char lightness[256];
};

// Fills the per-sector hue and saturation tables and the lightness table.
AdjustTables BuildAdjustTables(int hue, int saturation, int lightness);
// The colour under the tables; alpha/high byte is dropped.
uint32_t AdjustColor(uint32_t colour, const AdjustTables& tables);
