/*
 * Turns a skin container into the fonts, bitmaps, colours and styles that controls draw with. The
 * loaders all end in LoadFromMemory, which fills the document that the lookups read. Fonts and
 * images are made on first request and cached by id, and this object owns them. SetColorize
 * rewrites decoded pixels inside the cached bitmaps, so pointers from GetImage keep referring to
 * the same objects, and then tells the thread's windows to repaint.
 */
#include "ui/resource.h"

#include <cstring>
#include <vector>

#include "base/file_util.h"
#include "base/json.h"
#include "ui/bitmap.h"
#include "ui/color_adjust.h"
#include "ui/draw.h"

namespace {

// The first call counts the wide characters and the second writes them. The length is passed
// explicitly, so no terminator is counted. Text that cannot be converted gives an empty string.
std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

// The system's icon title font is the base for default and skin fonts alike; the stock GUI font
// stands in when the query fails.
LOGFONTW IconTitleFont() {
  LOGFONTW lf = {};
  if (!::SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0)) {
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  }
  return lf;
}

// The four process-wide defaults; made on first use from the window thread.
HFONT DefaultFontVariant(bool bold, bool underline) {
  static HFONT fonts[4] = {};
  // Bold adds 1 and underline adds 2, so bold underlined is slot 3. A failed creation leaves the
  // slot null and is tried again on the next call.
  HFONT& slot = fonts[(bold ? 1 : 0) + (underline ? 2 : 0)];
  if (!slot) {
    LOGFONTW lf = IconTitleFont();
    if (bold) lf.lfWeight = FW_BOLD;
    if (underline) lf.lfUnderline = 1;
    slot = ::CreateFontIndirectW(&lf);
  }
  return slot;
}

// Makes a separate bitmap with the same header and pixels, or returns null when it cannot be
// created; callers must test for that.
std::unique_ptr<CHBitmap> CopyBitmap(CHBitmap* source) {
  auto copy = std::make_unique<CHBitmap>();
  if (!copy->CreateCopy(&source->Info()->bmiHeader, source->Bits(), source->BitsSize())) {
    return nullptr;
  }
  return copy;
}

// Visits the thread's top-level windows and their descendants. SendMessageW returns after a window
// has handled the message, so whatever it updates in response is ready before its repaint. Hidden
// windows get the message but no repaint.
struct ColorizeBroadcast {
  static BOOL CALLBACK Child(HWND hwnd, LPARAM) {
    Touch(hwnd);
    // TRUE keeps the enumeration going; FALSE would stop it at this window.
    return TRUE;
  }
  static BOOL CALLBACK TopLevel(HWND hwnd, LPARAM) {
    Touch(hwnd);
    ::EnumChildWindows(hwnd, &ColorizeBroadcast::Child, 0);  // all depths
    return TRUE;
  }
  static void Touch(HWND hwnd) {
    ::SendMessageW(hwnd, kMsgColorizeChanged, 0, 0);
    if (::IsWindowVisible(hwnd)) {
      ::InvalidateRect(hwnd, nullptr, TRUE);
      // Moves, sizes and reorders nothing; only makes the frame be recalculated.
      ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x2237);
    }
  }
};

}  // namespace

UIResource::UIResource() = default;

UIResource::~UIResource() {
  // An id without a font is cached as null, hence the test. The default fonts are not in this map
  // and are not deleted here.
  for (auto& [id, font] : fonts_) {
    if (font) ::DeleteObject(font);
  }
}

bool UIResource::LoadFromResource(HMODULE module, const wchar_t* type, int id) {
  HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!info) return false;
  DWORD size = ::SizeofResource(module, info);
  HGLOBAL handle = ::LoadResource(module, info);
  const void* data = handle ? ::LockResource(handle) : nullptr;
  if (!data || size == 0) return false;
  std::string copy(static_cast<const char*>(data), size);
  return LoadFromMemory(copy.data(), copy.size());
}

bool UIResource::LoadFromFile(const wchar_t* path) {
  std::string bytes;
  if (!path || !ReadWholeFile(path, bytes)) return false;
  return LoadFromMemory(bytes.data(), bytes.size());
}

// A container that cannot be used returns before any member changes, so the document loaded
// earlier stays in place.
bool UIResource::LoadFromMemory(const void* bytes, size_t size) {
  gc::UirContainer container;
  gc::UirParseStatus status = gc::ParseUirContainer(bytes, size, &container);
  if (!gc::UirUsable(status)) return false;
  truncated_ = status == gc::UirParseStatus::kRecordsTruncated;
  doc_.Load(container);
  return true;
}

const JValue* UIResource::Find(const char* path, const JValue* base) {
  return doc_.Find(path, base);
}

int UIResource::GetInt(const char* path, const JValue* base) { return doc_.GetInt(path, base); }

RECT UIResource::GetRect(const char* path, const JValue* base) {
  gc::UirRect r = doc_.GetRect(path, base);
  return RECT{r.v[0], r.v[1], r.v[2], r.v[3]};
}

POINT UIResource::GetPoint(const char* path, const JValue* base) {
  gc::UirPoint p = doc_.GetPoint(path, base);
  return POINT{p.x, p.y};
}

COLORREF UIResource::GetColor(const char* path, const JValue* base) {
  return doc_.GetColor(path, base);
}

// A missing node gives a default style. Each half is read only if its image is available, so
// otherwise its positions, margins and colour key keep their defaults. The images remain owned by
// the cache.
SkinStyle UIResource::GetStyle(const char* path, const JValue* base) {
  SkinStyle s;
  const JValue* node = Find(path, base);
  if (!node) return s;
  s.background = GetImage(GetInt("bi", node), true);
  if (s.background) {
    // Right and bottom carry a width and a height here, not edges: 10, 20, 30, 40 is an area 30
    // wide and 40 high at (10, 20).
    RECT bg = GetRect("bg", node);
    s.bg_x = bg.left;
    s.bg_y = bg.top;
    s.bg_width = bg.right;
    s.bg_height = bg.bottom;
    s.bg_color_key = GetColor("bc", node);
    RECT mg = GetRect("mg", node);
    s.margin_left = mg.left;
    s.margin_top = mg.top;
    s.margin_right = mg.right;
    s.margin_bottom = mg.bottom;
    s.md = GetInt("md", node);
  }
  s.foreground = GetImage(GetInt("fi", node), true);
  if (s.foreground) {
    RECT fg = GetRect("fg", node);
    s.fg_x = fg.left;
    s.fg_y = fg.top;
    s.fg_width = fg.right;
    s.fg_height = fg.bottom;
    s.fg_color_key = GetColor("fc", node);
    s.align = GetInt("al", node);
    POINT of = GetPoint("of", node);
    s.offset_x = of.x;
    s.offset_y = of.y;
  }
  return s;
}

// A missing node gives a default text style. The font handle comes from the cache, which deletes
// it with this object, so users of the style must not.
SkinTextStyle UIResource::GetTextStyle(const char* path, const JValue* base) {
  SkinTextStyle t;
  const JValue* node = Find(path, base);
  if (!node) return t;
  t.font = GetFont(GetInt("ft", node));
  t.format = static_cast<UINT>(GetInt("al", node));
  t.color = static_cast<COLORREF>(GetInt("cr", node));
  POINT of = GetPoint("of", node);
  t.offset_x = of.x;
  t.offset_y = of.y;
  const JValue* tx = Find("tx", node);
  if (tx) t.text = Utf8ToWide(tx->ToText());
  return t;
}

HFONT UIResource::GetFont(int id) {
  auto cached = fonts_.find(id);
  if (cached != fonts_.end()) return cached->second;
  std::string payload;
  if (!GetBlob("fonts", id, payload)) {
    // Remembers the miss, so later requests for this id do not search the document again.
    fonts_[id] = nullptr;
    return nullptr;
  }
  gc::UirFontDesc d = gc::ParseUirFontDesc(payload);
  LOGFONTW lf = IconTitleFont();
  // Only non-zero members override: a description cannot clear a system value.
  auto apply = [](LONG& field, int32_t v) { if (v) field = v; };
  auto apply_byte = [](BYTE& field, int32_t v) { if (v) field = static_cast<BYTE>(v); };
  apply(lf.lfHeight, d.height);
  apply(lf.lfWidth, d.width);
  apply(lf.lfEscapement, d.escapement);
  apply(lf.lfOrientation, d.orientation);
  apply(lf.lfWeight, d.weight);
  apply_byte(lf.lfItalic, d.italic);
  apply_byte(lf.lfUnderline, d.underline);
  apply_byte(lf.lfStrikeOut, d.strike_out);
  apply_byte(lf.lfCharSet, d.char_set);
  apply_byte(lf.lfOutPrecision, d.out_precision);
  apply_byte(lf.lfClipPrecision, d.clip_precision);
  apply_byte(lf.lfQuality, d.quality);
  apply_byte(lf.lfPitchAndFamily, d.pitch_and_family);
  std::wstring face = Utf8ToWide(d.face);
  // The name needs room for its terminator in LF_FACESIZE (32) characters, so 31 fit. An empty or
  // longer name leaves the system's face in place.
  if (!face.empty() && face.size() < LF_FACESIZE) {
    // Clears the system's name first, so that no tail of a longer one remains after the copy.
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    std::memcpy(lf.lfFaceName, face.c_str(), face.size() * sizeof(wchar_t));
  }
  HFONT font = ::CreateFontIndirectW(&lf);
  fonts_[id] = font;
  return font;
}

// Returns null for an id that has no data or cannot be decoded, and caches nothing for it. The
// first request for an id fixes its colorize flag; later calls get the cached bitmap whatever they
// pass.
CHBitmap* UIResource::GetImage(int id, bool colorize) {
  auto cached = images_.find(id);
  if (cached != images_.end()) return cached->second.bitmap.get();
  std::string payload;
  if (!GetBlob("images", id, payload)) return nullptr;
  auto bitmap = std::make_unique<CHBitmap>();
  // A window's skin names images its first frame never draws (hidden controls, other
  // states): a PNG is decoded when its pixels are first used, with the adjustment
  // then in force.
  auto adjust = [this, id, colorize](CHBitmap* decoded) {
    // Without an adjustment no copy is taken. SetColorize can make it later, as the pixels are
    // still the original ones.
    if (!hue_ && !saturation_ && !lightness_) return;
    // The copy must come before the adjustment, or it would keep tinted pixels as the originals.
    if (auto copy = CopyBitmap(decoded)) pristine_[id] = std::move(copy);
    if (colorize) AdjustBitmap(decoded, hue_, saturation_, lightness_);
  };
  // When decoding cannot be put off, the image is decoded and adjusted at once, ending in the same
  // state as a delayed one.
  if (!bitmap->DecodeLater(payload, adjust)) {
    if (!bitmap->DecodeImage(payload.data(), payload.size())) return nullptr;
    adjust(bitmap.get());
  }
  // Taken before the move empties `bitmap`. The bitmap itself stays where it is on the heap, so
  // the pointer remains good.
  CHBitmap* raw = bitmap.get();
  images_[id] = CachedImage{std::move(bitmap), colorize};
  return raw;
}

bool UIResource::GetBlob(const char* category, int id, std::string& out) {
  return doc_.GetBlob(category, id, out);
}

// These four are shared by the whole process and kept for its lifetime, so callers must not delete
// them.
HFONT UIResource::GetDefaultFont() { return DefaultFontVariant(false, false); }
HFONT UIResource::GetDefaultBoldFont() { return DefaultFontVariant(true, false); }
HFONT UIResource::GetDefaultUnderlineFont() { return DefaultFontVariant(false, true); }
HFONT UIResource::GetDefaultBoldUnderlineFont() { return DefaultFontVariant(true, true); }

// Stores the new values before touching images, since pending decodes read them later. Windows are
// told last, when decoded images and the colour cache no longer reflect the old values.
bool UIResource::SetColorize(int hue, int saturation, int lightness) {
  // These results were computed from the old values and would otherwise be returned again by
  // TransformColor.
  colors_.clear();
  hue_ = hue;
  saturation_ = saturation;
  lightness_ = lightness;
  for (auto& [id, entry] : images_) {
    // Not decoded yet: adjusted with the values in force when it is.
    if (!entry.colorize || !entry.bitmap || entry.bitmap->DecodePending()) continue;
    CHBitmap* bitmap = entry.bitmap.get();
    auto& pristine = pristine_[id];
    // No copy yet means that this bitmap has not been adjusted, so its present pixels are the
    // originals.
    if (!pristine) pristine = CopyBitmap(bitmap);
    // If the copy failed or differs in size, the image keeps its present pixels; the memcpy below
    // needs equal sizes.
    if (!pristine || pristine->BitsSize() != bitmap->BitsSize()) continue;
    // Starts again from the originals so that changes do not add up: hue 10 followed by hue 20
    // gives 20, not 30.
    std::memcpy(bitmap->Bits(), pristine->Bits(), bitmap->BitsSize());
    AdjustBitmap(bitmap, hue_, saturation_, lightness_);
  }
  ::EnumThreadWindows(::GetCurrentThreadId(), &ColorizeBroadcast::TopLevel, 0);
  return true;
}

// Returns the colour unchanged when all three values are 0. Otherwise each distinct colour is
// computed once and cached, which spares rebuilding the tables on every call; the cache holds for
// the current values only.
COLORREF UIResource::TransformColor(COLORREF color) {
  if (!hue_ && !saturation_ && !lightness_) return color;
  auto cached = colors_.find(color);
  if (cached != colors_.end()) return cached->second;
  AdjustTables tables = BuildAdjustTables(hue_, saturation_, lightness_);
  COLORREF result = AdjustColor(color, tables);
  colors_[color] = result;
  return result;
}

int UIResource::GetHue() { return hue_; }
int UIResource::GetSaturation() { return saturation_; }
int UIResource::GetLightness() { return lightness_; }
