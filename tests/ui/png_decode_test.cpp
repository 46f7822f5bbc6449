#include "ui/png_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_test_support.h"

namespace {

using gc::PngStatus;
using uitest::BuildPng;
using uitest::PngRecipe;
using uitest::PutChunk;

std::string Chunk(const char* type, const std::string& data) {
  std::string out;
  PutChunk(&out, type, data);
  return out;
}

std::vector<unsigned char> Decode(const std::string& png, PngStatus* status) {
  gc::PngHeader header;
  *status = gc::ReadPngHeader(png.data(), png.size(), &header);
  if (*status != PngStatus::kOk) return {};
  const size_t row = header.width * (header.alpha ? 4 : 3);
  std::vector<unsigned char> out(row * header.height, 0xEE);
  *status = gc::DecodePng(png.data(), png.size(), out.data(), static_cast<ptrdiff_t>(row));
  return out;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Each filter undone by hand: RGB rows of two pixels below a first row of 10, 20, 30 / 40, 50, 60.
TEST(PngDecode, FiltersGiveTheRowsTheyEncode) {
  const std::string first = Bytes({0, 10, 20, 30, 40, 50, 60});
  struct Case {
    const char* name;
    std::string second;              // the second row as stored
    std::vector<unsigned char> rgb;  // the second row decoded, in RGB order
  } cases[] = {
      {"none", Bytes({0, 1, 2, 3, 4, 5, 6}), {1, 2, 3, 4, 5, 6}},
      {"sub", Bytes({1, 1, 2, 3, 4, 5, 6}), {1, 2, 3, 5, 7, 9}},
      {"up", Bytes({2, 1, 2, 3, 250, 5, 6}), {11, 22, 33, 34, 55, 66}},
      // Average: (left + up) / 2, the left of the first pixel counting as 0.
      {"average", Bytes({3, 1, 1, 1, 1, 1, 1}), {6, 11, 16, 24, 31, 39}},
      // Paeth: up for the first pixel (left and upper-left are 0), then the nearest predictor.
      {"paeth", Bytes({4, 1, 1, 1, 1, 1, 1}), {11, 21, 31, 41, 51, 61}},
  };
  for (const Case& c : cases) {
    PngRecipe recipe;
    recipe.width = 2;
    recipe.height = 2;
    recipe.colour = 2;
    recipe.raw = first + c.second;
    PngStatus status;
    const std::vector<unsigned char> out = Decode(BuildPng(recipe), &status);
    ASSERT_EQ(status, PngStatus::kOk) << c.name;
    const std::vector<unsigned char> bgr = {c.rgb[2], c.rgb[1], c.rgb[0], c.rgb[5], c.rgb[4], c.rgb[3]};
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + 6, out.end()), bgr) << c.name;
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 6),
              (std::vector<unsigned char>{30, 20, 10, 60, 50, 40}))
        << c.name;
  }
}

TEST(PngDecode, AlphaComesOutPremultipliedBgra) {
  PngRecipe recipe;
  recipe.width = 3;
  recipe.raw = Bytes({0, 200, 100, 50, 128, 255, 255, 255, 0, 1, 2, 3, 255});
  PngStatus status;
  const std::vector<unsigned char> out = Decode(BuildPng(recipe), &status);
  ASSERT_EQ(status, PngStatus::kOk);
  // A transparent pixel carries no colour; an opaque one keeps it.
  EXPECT_EQ(out, (std::vector<unsigned char>{25, 50, 100, 128, 0, 0, 0, 0, 3, 2, 1, 255}));
}

TEST(PngDecode, RowsGoWhereTheStrideSays) {
  PngRecipe recipe;
  recipe.colour = 2;
  recipe.height = 3;
  recipe.raw = Bytes({0, 1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3});
  const std::string png = BuildPng(recipe);
  // Bottom-up with padded rows, as a 24-bit section holds them.
  std::vector<unsigned char> out(12, 0xEE);
  ASSERT_EQ(gc::DecodePng(png.data(), png.size(), out.data() + 8, -4), PngStatus::kOk);
  EXPECT_EQ(out, (std::vector<unsigned char>{3, 3, 3, 0xEE, 2, 2, 2, 0xEE, 1, 1, 1, 0xEE}));
}

TEST(PngDecode, WhatItTakesAndWhatItLeaves) {
  const std::string rgba_row = Bytes({0, 1, 2, 3, 4});
  auto recipe = [&] {
    PngRecipe s;
    s.raw = rgba_row;
    return s;
  };
  auto flip = [](std::string png, size_t at) {
    png[at] = static_cast<char>(png[at] ^ 0x01);
    return png;
  };
  const std::string good = BuildPng(recipe());
  PngRecipe split = recipe();
  split.idat_pieces = 3;
  PngRecipe text = recipe();
  text.before = {Chunk("tEXt", std::string("Software\0x", 10)), Chunk("bKGD", Bytes({0, 1, 0, 1, 0, 1}))};
  PngRecipe gamma = recipe();
  gamma.before = {Chunk("gAMA", Bytes({0, 0, 0xB1, 0x8F}))};
  PngRecipe palette = recipe();
  palette.colour = 3;
  PngRecipe deep = recipe();
  deep.depth = 16;
  PngRecipe interlaced = recipe();
  interlaced.interlace = 1;
  PngRecipe bad_filter = recipe();
  bad_filter.raw[0] = 5;
  PngRecipe short_data = recipe();
  short_data.raw.pop_back();
  PngRecipe long_data = recipe();
  long_data.raw += Bytes({0, 9, 9, 9, 9});
  // Image data, then another chunk, then image data again.
  std::string gap = good;
  const size_t iend = gap.size() - 12;
  const size_t idat = 8 + 25;
  const std::string idat_chunk = gap.substr(idat, iend - idat);
  gap.insert(iend, Chunk("tEXt", std::string("a\0b", 3)) + idat_chunk);
  std::string no_data("\x89PNG\r\n\x1A\n", 8);
  no_data += good.substr(8, 25) + Chunk("IEND", "");

  struct Case {
    const char* name;
    std::string png;
    PngStatus expected;
  } cases[] = {
      {"plain", good, PngStatus::kOk},
      {"data over three chunks", BuildPng(split), PngStatus::kOk},
      {"text and background chunks", BuildPng(text), PngStatus::kOk},
      {"empty", "", PngStatus::kNotPng},
      {"another format", "GIF89a" + good, PngStatus::kNotPng},
      {"gamma chunk", BuildPng(gamma), PngStatus::kUnsupported},
      {"palette", BuildPng(palette), PngStatus::kUnsupported},
      {"16-bit", BuildPng(deep), PngStatus::kUnsupported},
      {"interlaced", BuildPng(interlaced), PngStatus::kUnsupported},
      {"cut before the end", good.substr(0, good.size() - 5), PngStatus::kCorrupt},
      {"checksum of the header", flip(good, 8 + 8 + 13), PngStatus::kCorrupt},
      {"a bit of the image data", flip(good, idat + 10), PngStatus::kCorrupt},
      {"unknown filter", BuildPng(bad_filter), PngStatus::kCorrupt},
      {"data too short", BuildPng(short_data), PngStatus::kCorrupt},
      {"data too long", BuildPng(long_data), PngStatus::kCorrupt},
      {"image data interrupted", gap, PngStatus::kCorrupt},
      {"no image data", no_data, PngStatus::kCorrupt},
  };
  for (const Case& c : cases) {
    PngStatus status;
    Decode(c.png, &status);
    EXPECT_EQ(status, c.expected) << c.name;
  }
}

// The size a bitmap lays out with before decoding: read from the first chunk of any PNG,
// also of one this reader leaves to the system or one cut short after its header.
TEST(PngDecode, SizeComesFromTheHeaderAlone) {
  PngRecipe palette;
  palette.width = 300;
  palette.height = 7;
  palette.colour = 3;
  const std::string png = BuildPng(palette);
  PngRecipe empty_side;
  empty_side.width = 0;
  struct Case {
    const char* name;
    std::string png;
    bool read;
  } cases[] = {
      {"palette image", png, true},
      {"cut after the header", png.substr(0, 24), true},
      {"cut inside the header", png.substr(0, 23), false},
      {"another format", "GIF89a" + png, false},
      {"zero width", BuildPng(empty_side), false},
  };
  for (const Case& c : cases) {
    uint32_t width = 0, height = 0;
    EXPECT_EQ(gc::ReadPngSize(c.png.data(), c.png.size(), &width, &height), c.read) << c.name;
    if (!c.read) continue;
    EXPECT_EQ(width, 300u) << c.name;
    EXPECT_EQ(height, 7u) << c.name;
  }
}

}  // namespace
