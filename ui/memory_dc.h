// MemoryDc: a memory device context that puts back what it replaced. Bitmaps and fonts
// selected into it are deselected (the context's own defaults selected again) before the
// context is deleted, so a selected bitmap can be deleted safely afterwards.
#pragma once

#include <windows.h>

#include "base/scoped_handle.h"

namespace gc {

class MemoryDc {
 public:
  MemoryDc() = default;
  ~MemoryDc() { Reset(); }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;

  // Creates the context, compatible with the screen; false when it could not be made.
  // A context already held is kept.
  bool Create();
  // Puts back the original bitmap and font and deletes the context.
  void Reset();

  HDC get() const { return dc_.get(); }
  explicit operator bool() const { return dc_.valid(); }

  // Selects `bitmap`, or with null the context's original bitmap again.
  void UseBitmap(HGDIOBJ bitmap) { Select(bitmap, &original_bitmap_); }
  // Selects `font`, or with null the context's original font again.
  void UseFont(HGDIOBJ font) { Select(font, &original_font_); }

 private:
  void Select(HGDIOBJ object, HGDIOBJ* original);

  ScopedMemDc dc_;
  HGDIOBJ original_bitmap_ = nullptr;  // set while another bitmap is selected
  HGDIOBJ original_font_ = nullptr;    // set while another font is selected
};

}  // namespace gc
