/*
 * Decodes in three passes over memory. Walk checks the chunk sequence and fills a Layout with the
 * sizes and the places of the compressed data; Inflate turns that data into raw rows, each led by
 * its filter byte; DecodePng then unfilters the rows in place and converts them to the caller's
 * byte order. The caller's rows are written only after every raw row has been unfiltered, so a
 * failure leaves them as they were. ReadPngHeader runs the first pass alone, while ReadPngSize
 * reads just the leading bytes and checks no checksum.
 */
#include "ui/png_decode.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace gc {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Larger images go to the system's decoder rather than into one buffer here.
constexpr uint64_t kMaxRawBytes = 256u << 20;

// The casts come before the shifts because a plain byte promotes to int, where a first byte of
// 0x80 or more would reach the sign bit.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool TypeIs(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Ancillary chunks that change no pixel of the decoded image.
bool Harmless(const unsigned char* type) {
  for (const char* name : {"bKGD", "pHYs", "tEXt", "zTXt", "iTXt", "tIME"})
    if (TypeIs(type, name)) return true;
  return false;
}

// Filled by Walk and meaningful to the decoder only on kOk. The data pointers refer to the
// caller's PNG bytes, which must outlive this object.
struct Layout {
  PngHeader header;
  size_t channels = 0;
  size_t row_bytes = 0;  // without the filter byte
  std::vector<std::pair<const unsigned char*, size_t>> data;  // the IDAT payloads in order
};

PngStatus Walk(const void* bytes, size_t size, Layout* layout) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  // The 25 bytes are one whole IHDR chunk: 4 length, 4 type, 13 data and 4 checksum. Anything
  // shorter than 33 bytes is therefore not taken for a PNG.
  if (!p || size < sizeof kSignature + 25 || std::memcmp(p, kSignature, sizeof kSignature) != 0 ||
      BigEndian32(p + 8) != 13 || !TypeIs(p + 12, "IHDR"))
    return PngStatus::kNotPng;
  size_t at = sizeof kSignature;
  bool header_seen = false, data_ended = false, unsupported = false;
  for (;;) {
    // A chunk takes at least 12 bytes: length, type and checksum. `at` never passes `size`, so the
    // subtraction cannot wrap; data that runs out before IEND ends here as corrupt.
    if (size - at < 12) return PngStatus::kCorrupt;
    const uint32_t length = BigEndian32(p + at);
    const unsigned char* type = p + at + 4;
    // Compares with what is left instead of adding to `at`, so a huge length cannot overflow the
    // sum.
    if (length > 0x7FFFFFFFu || size - at - 12 < length) return PngStatus::kCorrupt;
    const unsigned char* data = type + 4;
    // The checksum covers the type and the data but not the length field, hence length + 4
    // starting at the type.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, static_cast<uInt>(length + 4));
    if (crc != BigEndian32(data + length)) return PngStatus::kCorrupt;
    at += 12 + static_cast<size_t>(length);
    if (TypeIs(type, "IHDR")) {
      if (header_seen || length != 13) return PngStatus::kCorrupt;
      header_seen = true;
      PngHeader& h = layout->header;
      h.width = BigEndian32(data);
      h.height = BigEndian32(data + 4);
      if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu)
        return PngStatus::kCorrupt;
      const unsigned depth = data[8], colour = data[9];
      // Takes 8-bit RGB (colour type 2) or RGBA (6) with the compression, filter and interlace
      // bytes all 0. Anything else is noted and the walk goes on, so damage found in a later chunk
      // is still reported as kCorrupt.
      if (depth != 8 || (colour != 2 && colour != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0)
        unsupported = true;
      h.alpha = colour == 6;
      layout->channels = h.alpha ? 4 : 3;
      const uint64_t row = uint64_t(h.width) * layout->channels;
      // The extra byte is each row's filter byte. The product fits 64 bits even for the largest
      // sides, as (4 * (2^31 - 1) + 1) * (2^31 - 1) is below 2^64. The limit also keeps the buffer
      // size within zlib's 32-bit counter.
      if ((row + 1) * h.height > kMaxRawBytes) unsupported = true;
      layout->row_bytes = static_cast<size_t>(row);
    } else if (TypeIs(type, "IDAT")) {
      // The image data chunks follow one another.
      if (data_ended) return PngStatus::kCorrupt;
      layout->data.emplace_back(data, length);
    } else if (TypeIs(type, "IEND")) {
      // Bytes after IEND are not looked at.
      break;
    } else {
      // Bit 5 of the first letter clear: a chunk a decoder must understand.
      if (!(type[0] & 0x20) || !Harmless(type)) unsupported = true;
    }
    // The first other chunk after the image data closes the run: IDAT, IDAT, tEXt passes, but a
    // further IDAT is then corrupt.
    if (!layout->data.empty() && !TypeIs(type, "IDAT")) data_ended = true;
  }
  if (layout->data.empty()) return PngStatus::kCorrupt;
  return unsupported ? PngStatus::kUnsupported : PngStatus::kOk;
}

// The payloads are pieces of one zlib stream that may be cut anywhere, so a single z_stream is fed
// them in turn and keeps its state between them.
bool Inflate(const Layout& layout, unsigned char* out, size_t out_size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_out = out;
  z.avail_out = static_cast<uInt>(out_size);
  int rc = Z_OK;
  for (const auto& [data, length] : layout.data) {
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = static_cast<uInt>(length);
    while (z.avail_in > 0 && rc == Z_OK) rc = inflate(&z, Z_NO_FLUSH);
    // Leaves on an error and also at the end of the stream, in which case the remaining payloads
    // are not read.
    if (rc != Z_OK) break;
  }
  // Exactly the image's bytes: a short stream or one with more to give is broken.
  const bool whole = rc == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  return whole;
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. With 50, 60
// and 40 the estimate is 70, the distances are 20, 10 and 30, and the result is 60. Ties must go
// to a, then b, then c, or the pixels come out different from what was encoded.
unsigned char Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

// Undoes one row's filter in place; `previous` is the row above (zeros for the first).
bool Unfilter(unsigned filter, unsigned char* row, const unsigned char* previous, size_t length, size_t bpp) {
  // Sums wrap at 256, so 200 + 100 gives 44. Each loop runs left to right because the left
  // neighbour, bpp bytes back, must already be restored.
  switch (filter) {
    case 0:
      return true;
    case 1:
      // The first pixel has no left neighbour and stays as stored.
      for (size_t i = bpp; i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < length; ++i) row[i] = static_cast<unsigned char>(row[i] + previous[i]);
      return true;
    case 3:
      for (size_t i = 0; i < length; ++i) {
        const unsigned left = i >= bpp ? row[i - bpp] : 0;
        // The average is formed in a wider type before halving: 255 and 254 give 254, where a byte
        // sum would have wrapped.
        row[i] = static_cast<unsigned char>(row[i] + ((left + previous[i]) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < length; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int upper_left = i >= bpp ? previous[i - bpp] : 0;
        row[i] = static_cast<unsigned char>(row[i] + Paeth(left, previous[i], upper_left));
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

// Needs 24 bytes: the signature, the chunk's length and type, and the two sides. The outputs are
// written only on success and must not be null.
bool ReadPngSize(const void* bytes, size_t size, uint32_t* width, uint32_t* height) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (!p || size < sizeof kSignature + 16 || std::memcmp(p, kSignature, sizeof kSignature) != 0 ||
      BigEndian32(p + 8) != 13 || !TypeIs(p + 12, "IHDR"))
    return false;
  const uint32_t w = BigEndian32(p + 16), h = BigEndian32(p + 20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
  *width = w;
  *height = h;
  return true;
}

PngStatus ReadPngHeader(const void* bytes, size_t size, PngHeader* header) {
  Layout layout;
  const PngStatus status = Walk(bytes, size, &layout);
  if (status == PngStatus::kOk && header) *header = layout.header;
  return status;
}

PngStatus DecodePng(const void* bytes, size_t size, unsigned char* first_row, ptrdiff_t stride) {
  Layout layout;
  const PngStatus status = Walk(bytes, size, &layout);
  if (status != PngStatus::kOk) return status;
  // Tested after the walk, so broken data is reported as such even without a destination.
  if (!first_row) return PngStatus::kUnsupported;
  const size_t line = layout.row_bytes + 1;
  const size_t height = layout.header.height;
  std::vector<unsigned char> raw(line * height);
  if (!Inflate(layout, raw.data(), raw.size())) return PngStatus::kCorrupt;
  const std::vector<unsigned char> zeros(layout.row_bytes, 0);
  const size_t bpp = layout.channels;
  for (size_t y = 0; y < height; ++y) {
    unsigned char* row = raw.data() + y * line;
    // The filters refer to the restored row above, so rows go from top to bottom. The + 1 steps
    // over that row's filter byte.
    const unsigned char* previous = y ? row - line + 1 : zeros.data();
    if (!Unfilter(row[0], row + 1, previous, layout.row_bytes, bpp)) return PngStatus::kCorrupt;
  }
  for (size_t y = 0; y < height; ++y) {
    const unsigned char* in = raw.data() + y * line + 1;
    // The row number is made signed first, so that a negative stride steps backwards through
    // memory.
    unsigned char* out = first_row + static_cast<ptrdiff_t>(y) * stride;
    if (layout.header.alpha) {
      // Premultiplied as the system's decoder rounds it.
      for (size_t x = 0; x < layout.header.width; ++x, in += 4, out += 4) {
        const unsigned a = in[3];
        // Red and blue swap places on the way out. Adding 127 rounds to the nearest value: 200 at
        // alpha 128 gives 25727 / 255 = 100. Alpha 255 keeps the colour and alpha 0 gives 0.
        out[0] = static_cast<unsigned char>((in[2] * a + 127) / 255);
        out[1] = static_cast<unsigned char>((in[1] * a + 127) / 255);
        out[2] = static_cast<unsigned char>((in[0] * a + 127) / 255);
        out[3] = static_cast<unsigned char>(a);
      }
    } else {
      for (size_t x = 0; x < layout.header.width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    }
  }
  return PngStatus::kOk;
}

}  // namespace gc
