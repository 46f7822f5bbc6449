// The built-in PNG reader against GDI+: the same images must give the same bytes, since a
// bitmap takes whichever path its image allows.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png_test_support.h"
#include "ui/bitmap.h"
#include "ui/png_decode.h"

namespace {

// GDI+'s pixels for a PNG, read as CHBitmap read them before it had its own reader:
// bottom-up rows, premultiplied BGRA when the image has alpha, else BGR.
struct GdiplusPixels {
  bool ok = false;
  bool alpha = false;
  int width = 0, height = 0, stride = 0;
  std::vector<unsigned char> bottom_up;
};

GdiplusPixels DecodeWithGdiplus(const std::string& png) {
  GdiplusPixels result;
  EXPECT_TRUE(gc::StartImageDecoder());
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(png.data()), static_cast<UINT>(png.size()));
  if (!stream) return result;
  {
    Gdiplus::Bitmap image(stream);
    if (image.GetLastStatus() == Gdiplus::Ok) {
      result.width = static_cast<int>(image.GetWidth());
      result.height = static_cast<int>(image.GetHeight());
      result.alpha = (image.GetPixelFormat() & PixelFormatAlpha) != 0;
      const int bpp = result.alpha ? 32 : 24;
      result.stride = ((result.width * bpp + 31) / 32) * 4;
      result.bottom_up.assign(static_cast<size_t>(result.stride) * result.height, 0);
      Gdiplus::BitmapData data = {};
      data.Width = result.width;
      data.Height = result.height;
      data.Stride = -result.stride;
      data.PixelFormat = result.alpha ? PixelFormat32bppPARGB : PixelFormat24bppRGB;
      data.Scan0 = result.bottom_up.data() + static_cast<size_t>(result.height - 1) * result.stride;
      Gdiplus::Rect all(0, 0, result.width, result.height);
      if (image.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, data.PixelFormat,
                         &data) == Gdiplus::Ok) {
        image.UnlockBits(&data);
        result.ok = true;
      }
    }
  }
  stream->Release();
  return result;
}

void ExpectSamePixels(const std::string& png, const std::string& name) {
  const GdiplusPixels expected = DecodeWithGdiplus(png);
  ASSERT_TRUE(expected.ok) << name;
  gc::PngHeader header;
  ASSERT_EQ(gc::ReadPngHeader(png.data(), png.size(), &header), gc::PngStatus::kOk) << name;
  CHBitmap bitmap;
  ASSERT_TRUE(bitmap.DecodeImage(png.data(), png.size())) << name;
  ASSERT_EQ(bitmap.Width(), expected.width) << name;
  ASSERT_EQ(bitmap.Height(), expected.height) << name;
  ASSERT_EQ(bitmap.BitsPerPixel(), expected.alpha ? 32 : 24) << name;
  ASSERT_EQ(bitmap.BitsSize(), expected.bottom_up.size()) << name;
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < expected.bottom_up.size(); ++i)
    if (bitmap.Bits()[i] != expected.bottom_up[i] && differing++ == 0) first = i;
  EXPECT_EQ(differing, 0u) << name << ": first difference at byte " << first << ", "
                           << int(bitmap.Bits()[first]) << " against GDI+'s " << int(expected.bottom_up[first]);
}

TEST(PngAgainstGdiplus, RandomImagesWithEveryFilterAndAlpha) {
  struct Case {
    uint32_t width, height;
    int colour;
  } cases[] = {{1, 1, 6}, {37, 29, 6}, {256, 64, 6}, {1, 7, 2}, {33, 17, 2}, {129, 40, 2}};
  uint32_t seed = 1;
  for (const Case& c : cases) {
    uitest::PngRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    recipe.colour = c.colour;
    recipe.raw = uitest::RandomRows(c.width, c.height, c.colour == 6 ? 4 : 3, seed++);
    ExpectSamePixels(uitest::BuildPng(recipe),
                     std::to_string(c.width) + "x" + std::to_string(c.height) + " colour " + std::to_string(c.colour));
  }
}

TEST(PngAgainstGdiplus, EverySkinImage) {
  const char* bin = std::getenv("GC_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string folder = std::string(bin) + "/skin/png/";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*.png").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << folder;
  int images = 0;
  do {
    std::ifstream file(folder + found.cFileName, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ExpectSamePixels(png, found.cFileName);
    ++images;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  EXPECT_GE(images, 10);
}

// What the reader leaves alone still decodes, through GDI+.
TEST(PngAgainstGdiplus, OtherImagesStillDecode) {
  uitest::PngRecipe recipe;
  recipe.width = 3;
  recipe.height = 2;
  recipe.raw = uitest::RandomRows(3, 2, 4, 7);
  recipe.before = {[] {
    std::string chunk;
    uitest::PutChunk(&chunk, "gAMA", std::string("\0\0\xB1\x8F", 4));
    return chunk;
  }()};
  const std::string png = uitest::BuildPng(recipe);
  ASSERT_EQ(gc::ReadPngHeader(png.data(), png.size(), nullptr), gc::PngStatus::kUnsupported);
  CHBitmap bitmap;
  ASSERT_TRUE(bitmap.DecodeImage(png.data(), png.size()));
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.BitsPerPixel(), 32);
}

}  // namespace
