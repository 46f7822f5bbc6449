// Style records of one visual state, filled by the skin resource pack from its
// JSON keys and drawn by DrawStyle / DrawStyleText (ui/draw.h).
#pragma once

#include <windows.h>

#include <string>

class CHBitmap;

// Image style: nine-grid background plus an aligned foreground image.
// The bitmaps belong to the resource that filled the record.
struct SkinStyle {
  CHBitmap* background = nullptr;     // "bi"; none when the id has no image
  int bg_x = 0;                       // "bg": source rectangle inside the background image
  int bg_y = 0;
  int bg_width = 0;
  int bg_height = 0;
  COLORREF bg_color_key = 0;          // "bc": r + 256 g + 65536 b; 0 means no key
  int margin_left = 0;                // "mg": nine-grid borders that are not stretched
  int margin_top = 0;
  int margin_right = 0;
  int margin_bottom = 0;
  int md = 0;                         // "md": kept, never read by drawing
  CHBitmap* foreground = nullptr;     // "fi"
  int fg_x = 0;                       // "fg": source rectangle, also the drawn size
  int fg_y = 0;
  int fg_width = 0;
  int fg_height = 0;
  COLORREF fg_color_key = 0;          // "fc": key of a foreground without alpha
  int align = 0;                      // "al": 1,2,4,8,16,32,64,128 or centred
  int offset_x = 0;                   // "of"
  int offset_y = 0;
};

// Text style of one state.
struct SkinTextStyle {
  HFONT font = nullptr;               // "ft"; none draws with the framework's default font
  UINT format = 0;                    // "al": DT_* flag bits
  COLORREF color = 0;                 // "cr"
  int offset_x = 0;                   // "of": moves the layout rectangle
  int offset_y = 0;
  std::wstring text;                  // "tx"
};
