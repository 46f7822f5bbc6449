#include "ui/bitmap.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "ui/draw.h"
#include "ui/png_decode.h"

namespace {

// The decoder instance: started by the application object or on first use,
// shut down when the application object ends or at exit. Never tied to the
// bitmaps: GDI+ fonts, surfaces and images made elsewhere outlive any of them.
struct DecoderState {
  CRITICAL_SECTION lock;
  ULONG_PTR token = 0;
  DecoderState() { InitializeCriticalSection(&lock); }
  ~DecoderState() {
    EnterCriticalSection(&lock);
    if (token) Gdiplus::GdiplusShutdown(token);
    token = 0;
    LeaveCriticalSection(&lock);
    DeleteCriticalSection(&lock);
  }
};

DecoderState& Decoder() {
  static DecoderState state;
  return state;
}

}  // namespace

namespace gc {

bool StartImageDecoder() {
  DecoderState& d = Decoder();
  EnterCriticalSection(&d.lock);
  if (!d.token) {
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug hook
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) d.token = token;
  }
  const bool ok = d.token != 0;
  LeaveCriticalSection(&d.lock);
  return ok;
}

void StopImageDecoder() {
  DecoderState& d = Decoder();
  EnterCriticalSection(&d.lock);
  if (d.token) Gdiplus::GdiplusShutdown(d.token);
  d.token = 0;
  LeaveCriticalSection(&d.lock);
}

bool ImageDecoderRunning() {
  DecoderState& d = Decoder();
  EnterCriticalSection(&d.lock);
  const bool running = d.token != 0;
  LeaveCriticalSection(&d.lock);
  return running;
}

}  // namespace gc

namespace {

int StrideFor(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

}  // namespace

CHBitmap::CHBitmap() = default;

CHBitmap::~CHBitmap() { Clear(); }

void CHBitmap::Clear() {
  pending_.reset();
  Unlock();
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  bits_ = nullptr;
  bits_size_ = 0;
  width_ = height_ = stride_ = bits_per_pixel_ = 0;
  info_ = {};
}

bool CHBitmap::Create(int width, int height, int bitsPerPixel) {
  Clear();
  if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width <= 0 || height <= 0) return false;
  BITMAPINFOHEADER& h = info_.header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;  // bottom-up
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitsPerPixel);
  h.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) {
    if (bmp) DeleteObject(bmp);
    info_ = {};
    return false;
  }
  bitmap_ = bmp;
  bits_ = static_cast<unsigned char*>(bits);
  width_ = width;
  height_ = height;
  bits_per_pixel_ = bitsPerPixel;
  stride_ = StrideFor(width, bitsPerPixel);
  bits_size_ = static_cast<size_t>(stride_) * height;
  std::memset(bits_, 0, bits_size_);
  return true;
}

bool CHBitmap::CreateCopy(const BITMAPINFOHEADER* header, const void* bits, size_t size) {
  Clear();
  if (!header || !bits || header->biCompression != BI_RGB) return false;
  const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (!Create(header->biWidth, height, header->biBitCount)) return false;
  if (size != bits_size_) {
    Clear();
    return false;
  }
  if (header->biHeight >= 0) {
    std::memcpy(bits_, bits, size);
  } else {  // top-down source: flip into our bottom-up rows
    const unsigned char* src = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < height_; ++y)
      std::memcpy(bits_ + static_cast<size_t>(height_ - 1 - y) * stride_,
                  src + static_cast<size_t>(y) * stride_, stride_);
  }
  return true;
}

bool CHBitmap::DecodeImage(const void* bytes, size_t size) {
  Clear();
  // The skin's own PNGs skip GDI+ and the imaging component it would start: that costs
  // more than the rest of a window's first frame.
  gc::PngHeader png;
  if (bytes && gc::ReadPngHeader(bytes, size, &png) == gc::PngStatus::kOk &&
      Create(static_cast<int>(png.width), static_cast<int>(png.height), png.alpha ? 32 : 24)) {
    if (gc::DecodePng(bytes, size, bits_ + static_cast<size_t>(height_ - 1) * stride_, -stride_) ==
        gc::PngStatus::kOk)
      return true;
    Clear();
  }
  if (!bytes || size == 0 || !gc::StartImageDecoder()) return false;
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) return false;
  void* dst = GlobalLock(mem);
  if (!dst) {
    GlobalFree(mem);
    return false;
  }
  std::memcpy(dst, bytes, size);
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(mem, TRUE, &stream) != S_OK) {
    GlobalFree(mem);
    return false;
  }
  bool ok = false;
  {
    Gdiplus::Bitmap image(stream);
    if (image.GetLastStatus() == Gdiplus::Ok) {
      const int w = static_cast<int>(image.GetWidth());
      const int h = static_cast<int>(image.GetHeight());
      const bool alpha = (image.GetPixelFormat() & PixelFormatAlpha) != 0;
      if (Create(w, h, alpha ? 32 : 24)) {
        // Read the pixels straight into our bottom-up rows: premultiplied
        // BGRA for images with alpha (what per-pixel blending expects).
        Gdiplus::BitmapData data = {};
        data.Width = w;
        data.Height = h;
        data.Stride = -stride_;
        data.PixelFormat = alpha ? PixelFormat32bppPARGB : PixelFormat24bppRGB;
        data.Scan0 = bits_ + static_cast<size_t>(h - 1) * stride_;
        Gdiplus::Rect all(0, 0, w, h);
        if (image.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                           data.PixelFormat, &data) == Gdiplus::Ok) {
          image.UnlockBits(&data);
          ok = true;
        }
      }
    }
  }
  stream->Release();
  if (!ok) Clear();
  return ok;
}

bool CHBitmap::DecodeLater(std::string png, std::function<void(CHBitmap*)> decoded) {
  Clear();
  uint32_t width = 0, height = 0;
  if (!gc::ReadPngSize(png.data(), png.size(), &width, &height)) return false;
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  pending_ = std::make_unique<Pending>(Pending{std::move(png), std::move(decoded)});
  return true;
}

void CHBitmap::DecodePendingNow() {
  std::unique_ptr<Pending> pending = std::move(pending_);
  if (!pending) return;
  const int width = width_, height = height_;
  if (DecodeImage(pending->png.data(), pending->png.size())) {
    if (pending->decoded) pending->decoded(this);
    return;
  }
  // A broken image draws nothing, but keeps the size its users laid out with.
  width_ = width;
  height_ = height;
}

bool CHBitmap::Lock() {
  Decoded();
  if (mem_dc_ || !bitmap_) return false;
  if (!mem_dc_.Create()) return false;
  mem_dc_.UseBitmap(bitmap_);
  return true;
}

HBITMAP CHBitmap::Unlock() {
  mem_dc_.Reset();
  return bitmap_;
}

bool CHBitmap::Draw(HDC target, int destX, int destY, int destWidth, int destHeight, int srcX,
                    int srcY, int srcWidth, int srcHeight) {
  if (!target || !Handle()) return false;
  return gc::DrawImagePiece(this, target, {srcX, srcY, srcWidth, srcHeight},
                            {destX, destY, destWidth, destHeight});
}
