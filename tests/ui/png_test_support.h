// Builds PNG files for the decoder tests: chunks with their checksums around zlib data.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace uitest {

inline void PutBigEndian32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

inline void PutChunk(std::string* png, const char* type, const std::string& data) {
  PutBigEndian32(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png->append(body);
  PutBigEndian32(png, static_cast<uint32_t>(
                          crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

inline std::string Deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

struct PngRecipe {
  uint32_t width = 1, height = 1;
  int depth = 8, colour = 6, interlace = 0;
  std::string raw;                  // filtered rows, each with its filter byte
  std::vector<std::string> before;  // whole chunks (PutChunk output) between IHDR and IDAT
  int idat_pieces = 1;              // the compressed data split over this many IDAT chunks
};

inline std::string BuildPng(const PngRecipe& recipe) {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  PutBigEndian32(&header, recipe.width);
  PutBigEndian32(&header, recipe.height);
  header += {static_cast<char>(recipe.depth), static_cast<char>(recipe.colour), 0, 0, static_cast<char>(recipe.interlace)};
  PutChunk(&png, "IHDR", header);
  for (const std::string& chunk : recipe.before) png += chunk;
  const std::string data = Deflate(recipe.raw);
  const size_t piece = data.size() / recipe.idat_pieces + 1;
  for (size_t at = 0; at < data.size(); at += piece) PutChunk(&png, "IDAT", data.substr(at, piece));
  PutChunk(&png, "IEND", "");
  return png;
}

// Random rows for an 8-bit image of `channels` bytes a pixel; each row takes the filter
// type the generator picks, so every filter and every alpha value comes up.
inline std::string RandomRows(uint32_t width, uint32_t height, int channels, uint32_t seed) {
  std::mt19937 random(seed);
  std::string raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(static_cast<char>(random() % 5));
    for (uint32_t i = 0; i < width * channels; ++i) raw.push_back(static_cast<char>(random() & 0xFF));
  }
  return raw;
}

}  // namespace uitest
