// A PNG reader for the images a skin pack carries: 8-bit RGB or RGBA, not interlaced, and
// no chunk that changes colours (palette, transparency, gamma, colour profile). It exists
// because the system's decoder costs a large part of a window's first frame; every image
// it does not take is left to that decoder, so what it takes must come out exactly as the
// system's decoder gives it: BGR rows for RGB images, premultiplied BGRA rows for RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gc {

enum class PngStatus {
  kOk,
  kNotPng,       // no PNG signature and header
  kUnsupported,  // a PNG this reader leaves to the system's decoder
  kCorrupt,      // broken chunk, checksum or compressed data
};

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  bool alpha = false;  // 4 bytes a pixel out (premultiplied BGRA), else 3 (BGR)
};

// The image size from the signature and the first chunk alone (any PNG, whatever this
// reader decodes): false unless that chunk is IHDR and both sides are 1..2^31-1.
bool ReadPngSize(const void* bytes, size_t size, uint32_t* width, uint32_t* height);

// Reads the header and walks every chunk (lengths, checksums, order). kOk only when
// DecodePng can decode the image; `header` is left untouched otherwise.
PngStatus ReadPngHeader(const void* bytes, size_t size, PngHeader* header);

// Decodes into rows: row y starts at first_row + y * stride (stride may be negative, for
// bottom-up bitmaps) and gets width * (alpha ? 4 : 3) bytes. The rows hold the whole
// image only on kOk.
PngStatus DecodePng(const void* bytes, size_t size, unsigned char* first_row, ptrdiff_t stride);

}  // namespace gc
