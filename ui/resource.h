// The skin resource pack: one ".uir" container holding a JSON layout ("cfg")
// with its resource list ("res") and a table of PNG images and font
// descriptions addressed by numeric id. Every window and control reads its
// geometry, styles, fonts and images from one UIResource, owned by the first
// window and shared by all. Single-threaded (the window thread); read-only
// after loading. Missing paths and ids are never errors: they yield null,
// zero or empty results.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ui/skin_style.h"
#include "ui/uir_document.h"

class CHBitmap;
class JValue;

// Sent (both parameters 0) to every window of the thread after the colour
// adjustment changed, so windows can drop what they derived from old colours.
constexpr UINT kMsgColorizeChanged = 0x6A60;

class IResource {
 public:
  virtual ~IResource() = default;

  // Loads the pack stored as resource (type, id) of `module`; false when it is
  // missing or empty or the pack is rejected.
  virtual bool LoadFromResource(HMODULE module, const wchar_t* type, int id) = 0;
  // Loads a pack file; false when the file cannot be read or is rejected.
  virtual bool LoadFromFile(const wchar_t* path) = 0;
  // Loads a pack from memory (copied). False for a wrong magic or a truncated
  // JSON area; records cut off by the end of the buffer are dropped. Invalid
  // JSON still loads (every lookup then fails).
  virtual bool LoadFromMemory(const void* bytes, size_t size) = 0;

  // The node at the "/"-separated `path` below `base` (below "cfg" when null);
  // empty segments are skipped, an empty path gives the start node; null when
  // a member is missing. The node lives as long as the loaded document.
  virtual const JValue* Find(const char* path, const JValue* base) = 0;
  // The JSON integer at the path, else 0 (a real such as 5.0 gives 0).
  virtual int GetInt(const char* path, const JValue* base) = 0;
  // [x, y, w, h] (or [l, t, r, b]) from an array of exactly four numbers, else
  // all zero. Fields: left = [0], top = [1], right = [2], bottom = [3].
  virtual RECT GetRect(const char* path, const JValue* base) = 0;
  // The image style at the path; all zero when missing. Images are colourised.
  virtual SkinStyle GetStyle(const char* path, const JValue* base) = 0;
  // [x, y] from an array of exactly two numbers, else (0, 0).
  virtual POINT GetPoint(const char* path, const JValue* base) = 0;
  // r + 256·g + 65536·b from an array of exactly three numbers, else 0.
  virtual COLORREF GetColor(const char* path, const JValue* base) = 0;
  // The text style at the path; zero fields and an empty text when missing.
  virtual SkinTextStyle GetTextStyle(const char* path, const JValue* base) = 0;

  // Font for a font record id (system icon-title font with the record's
  // non-zero fields applied), cached; null when the id has no record.
  // The resource owns the handle.
  virtual HFONT GetFont(int id) = 0;
  // Decoded image for an image record id, cached on first success; null when
  // there is no record or it cannot be decoded. The resource owns the bitmap.
  virtual CHBitmap* GetImage(int id, bool colorize) = 0;
  // Payload of the record listed under `category` with `id`; false (and `out`
  // empty) when not listed or empty.
  virtual bool GetBlob(const char* category, int id, std::string& out) = 0;

  // The system icon-title font and its bold / underlined variants; created
  // once per process, never destroyed by the caller.
  virtual HFONT GetDefaultFont() = 0;
  virtual HFONT GetDefaultBoldFont() = 0;
  virtual HFONT GetDefaultUnderlineFont() = 0;
  virtual HFONT GetDefaultBoldUnderlineFont() = 0;

  // Sets hue (degrees), saturation and lightness (percent), re-adjusts the
  // colourised cached images from their pristine copies, sends
  // kMsgColorizeChanged to every window of the thread and makes visible ones
  // repaint and recalculate their frames. Always true.
  virtual bool SetColorize(int hue, int saturation, int lightness) = 0;
  // `color` under the current adjustment (identity while all three are 0).
  virtual COLORREF TransformColor(COLORREF color) = 0;
  virtual int GetHue() = 0;
  virtual int GetSaturation() = 0;
  virtual int GetLightness() = 0;
};

class UIResource : public IResource {
 public:
  UIResource();
  ~UIResource() override;
  UIResource(const UIResource&) = delete;
  UIResource& operator=(const UIResource&) = delete;

  bool LoadFromResource(HMODULE module, const wchar_t* type, int id) override;
  bool LoadFromFile(const wchar_t* path) override;
  bool LoadFromMemory(const void* bytes, size_t size) override;
  const JValue* Find(const char* path, const JValue* base) override;
  int GetInt(const char* path, const JValue* base) override;
  RECT GetRect(const char* path, const JValue* base) override;
  SkinStyle GetStyle(const char* path, const JValue* base) override;
  POINT GetPoint(const char* path, const JValue* base) override;
  COLORREF GetColor(const char* path, const JValue* base) override;
  SkinTextStyle GetTextStyle(const char* path, const JValue* base) override;
  HFONT GetFont(int id) override;
  CHBitmap* GetImage(int id, bool colorize) override;
  bool GetBlob(const char* category, int id, std::string& out) override;
  HFONT GetDefaultFont() override;
  HFONT GetDefaultBoldFont() override;
  HFONT GetDefaultUnderlineFont() override;
  HFONT GetDefaultBoldUnderlineFont() override;
  bool SetColorize(int hue, int saturation, int lightness) override;
  COLORREF TransformColor(COLORREF color) override;
  int GetHue() override;
  int GetSaturation() override;
  int GetLightness() override;

  // True when the last load found records cut off by the end of the buffer.
  bool truncated() const { return truncated_; }

 private:
  struct CachedImage {
    std::unique_ptr<CHBitmap> bitmap;
    bool colorize = false;
  };

  gc::UirDocument doc_;
  bool truncated_ = false;
  std::map<int, HFONT> fonts_;  // null entries remember failed lookups
  std::map<int, CachedImage> images_;
  std::map<int, std::unique_ptr<CHBitmap>> pristine_;
  std::map<COLORREF, COLORREF> colors_;
  int hue_ = 0;
  int saturation_ = 0;
  int lightness_ = 0;
};
