// CHBitmap: a bottom-up 24- or 32-bit device-independent section with a memory
// device context that exists only while the bitmap is drawn or locked.
// 32-bit bitmaps hold colour premultiplied by alpha and are alpha-blended.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "ui/memory_dc.h"

class CHBitmap {
 public:
  CHBitmap();
  virtual ~CHBitmap();
  CHBitmap(const CHBitmap&) = delete;
  CHBitmap& operator=(const CHBitmap&) = delete;

  // Releases the context and the section; all fields become zero.
  void Clear();
  // A zero-filled section; false for depths other than 24/32 or non-positive sizes.
  bool Create(int width, int height, int bitsPerPixel);
  // A section described by `header` (uncompressed, 24/32 bits) holding a copy of
  // `size` bytes of `bits`; false (and cleared) when size != stride * height.
  bool CreateCopy(const BITMAPINFOHEADER* header, const void* bits, size_t size);
  // Decodes PNG (or any format GDI+ reads); 32-bit when the image has alpha. Plain
  // 8-bit PNGs are read by gc::DecodePng, to the same pixels.
  bool DecodeImage(const void* bytes, size_t size);
  // Keeps a PNG and decodes it (DecodeImage) when its pixels are first used; the size
  // is read from its header at once. `decoded` runs after a successful decode. False
  // (and nothing kept) when the bytes are not a PNG with a readable header.
  bool DecodeLater(std::string png, std::function<void(CHBitmap*)> decoded);
  // Whether pixels are still waiting for their first use.
  bool DecodePending() const { return pending_ != nullptr; }
  // Creates the memory context and selects the section; true only when the
  // context was created by this call (pair it with Unlock then).
  bool Lock();
  // Releases the memory context; returns the section handle.
  HBITMAP Unlock();
  // Alpha-blends 32-bit bitmaps; draws 24-bit ones opaque (alpha 255). A size
  // change is resampled smoothly (gc::DrawImagePiece).
  bool Draw(HDC target, int destX, int destY, int destWidth, int destHeight,
            int srcX, int srcY, int srcWidth, int srcHeight);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return Decoded().bits_per_pixel_; }
  int Stride() const { return Decoded().stride_; }
  unsigned char* Bits() const { return Decoded().bits_; }
  size_t BitsSize() const { return Decoded().bits_size_; }
  HBITMAP Handle() const { return Decoded().bitmap_; }
  HDC MemDC() const { return mem_dc_.get(); }  // null unless drawing or locked
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&Decoded().info_); }

 private:
  struct Pending {
    std::string png;
    std::function<void(CHBitmap*)> decoded;
  };
  // This bitmap with a kept PNG decoded: the pixels are part of its value, so a const
  // reader may trigger the decode.
  const CHBitmap& Decoded() const {
    if (pending_) const_cast<CHBitmap*>(this)->DecodePendingNow();
    return *this;
  }
  void DecodePendingNow();

  std::unique_ptr<Pending> pending_;
  struct InfoWithSpare {
    BITMAPINFOHEADER header;
    DWORD spare;
  };
  gc::MemoryDc mem_dc_;
  int bits_per_pixel_ = 0;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  unsigned char* bits_ = nullptr;
  size_t bits_size_ = 0;
  InfoWithSpare info_ = {};
  HBITMAP bitmap_ = nullptr;
};

namespace gc {
// Starts the image decoder library (GDI+) if it is not running; text drawing
// needs it too. Once running it stays up until StopImageDecoder (called when the
// application object ends) or process exit, however many bitmaps come and go.
bool StartImageDecoder();
// Shuts the library down; a later StartImageDecoder starts it again.
void StopImageDecoder();
bool ImageDecoderRunning();
}  // namespace gc
