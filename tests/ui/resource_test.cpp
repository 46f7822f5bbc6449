#include "ui/resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/json.h"
#include "ui/bitmap.h"
#include "ui/button.h"
#include "ui/uir_pack.h"
#include "ui_test_support.h"

namespace {

// 2 x 2 RGBA: red, green / blue, white, all opaque.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
    0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x18, 0x00, 0x00, 0x49, 0xc8, 0x09, 0xf7, 0xf9,
    0xab, 0xb6, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

const char kJson[] = u8R"({
  "cfg": {"W": {
    "styled": {"bi": 10, "bg": [0, 0, 2, 2], "bc": [1, 2, 3], "mg": [1, 1, 0, 0], "md": 4,
               "fi": 10, "fg": [1, 1, 1, 1], "al": 8, "of": [2, -3]},
    "no_image": {"bi": 77, "bg": [0, 0, 2, 2], "mg": [1, 1, 1, 1], "fi": 0, "fg": [1, 1, 1, 1]},
    "text": {"ft": 1, "al": 37, "cr": 16777215, "of": [1, 2], "tx": "安装"},
    "text_nofont": {"ft": 5, "al": 262181}
  }},
  "res": {"images": [{"id": 10, "name": "a.png"}, {"id": 11, "name": "broken.png"}],
          "fonts": [{"id": 1}, {"id": 2}, {"id": 3}, {"id": 4}, {"id": 5}]}
})";

std::string TestPack() {
  std::map<int32_t, std::string> recs;
  recs[10] = std::string(reinterpret_cast<const char*>(kPng), sizeof(kPng));
  recs[11] = "not an image";
  recs[1] = "{\"Weight\":700}";
  recs[2] = "null";
  recs[3] = "{\"Height\":-20,\"Italic\":1,\"FaceName\":\"Arial\"}";
  recs[4] = "{\"Weight\":700,\"FaceName\":\"" + std::string(40, 'x') + "\"}";
  return gc::WriteUirContainer(kJson, recs);
}

LOGFONTW IconFont() {
  LOGFONTW lf = {};
  SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0);
  return lf;
}

LOGFONTW FontOf(HFONT f) {
  LOGFONTW lf = {};
  EXPECT_EQ(GetObjectW(f, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
  return lf;
}

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pack = TestPack();
    ASSERT_TRUE(res_.LoadFromMemory(pack.data(), pack.size()));
  }
  UIResource res_;
};

TEST(ResourceLoadTest, SourcesAndRejection) {
  UIResource r;
  const char bad[] = "UIR.\x02\0\0\0{}\0\0\0\0";
  EXPECT_FALSE(r.LoadFromMemory(bad, sizeof(bad) - 1));
  EXPECT_EQ(r.Find("", nullptr), nullptr);  // stays empty
  EXPECT_FALSE(r.LoadFromFile(L"Z:\\no\\such\\pack.uir"));
  EXPECT_FALSE(r.LoadFromResource(GetModuleHandleW(nullptr), L"UIR", 4242));

  // The compiled-in pack, linked into this test as resource "UIR" 129.
  ASSERT_TRUE(r.LoadFromResource(GetModuleHandleW(nullptr), L"UIR", 129));
  EXPECT_EQ(r.GetInt("MainWindow/SysBtns/Close/id", nullptr), 1000);
  EXPECT_FALSE(r.truncated());

  // A pack cut inside its records keeps the records before the cut.
  std::string pack = TestPack();
  UIResource cut;
  ASSERT_TRUE(cut.LoadFromMemory(pack.data(), pack.size() - 3));
  EXPECT_TRUE(cut.truncated());
  EXPECT_NE(cut.GetImage(10, false), nullptr);  // record 10 lies before the cut
  EXPECT_EQ(cut.GetInt("W/styled/md", nullptr), 4);
}

TEST_F(ResourceTest, FontsOnlyOverrideTheIconTitleFont) {
  LOGFONTW base = IconFont();
  HFONT bold = res_.GetFont(1);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(res_.GetFont(1), bold);  // cached
  LOGFONTW lf = FontOf(bold);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfHeight, base.lfHeight);
  EXPECT_STREQ(lf.lfFaceName, base.lfFaceName);

  lf = FontOf(res_.GetFont(2));  // "null": the plain icon-title font
  EXPECT_EQ(lf.lfWeight, base.lfWeight);
  EXPECT_EQ(lf.lfHeight, base.lfHeight);

  lf = FontOf(res_.GetFont(3));
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfWeight, base.lfWeight);
  EXPECT_STREQ(lf.lfFaceName, L"Arial");

  lf = FontOf(res_.GetFont(4));  // over-long face ignored, weight still applied
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_STREQ(lf.lfFaceName, base.lfFaceName);

  EXPECT_EQ(res_.GetFont(5), nullptr);   // listed, no record
  EXPECT_EQ(res_.GetFont(10), nullptr);  // an image id is not a font
  EXPECT_EQ(res_.GetFont(0), nullptr);

  LOGFONTW def = FontOf(res_.GetDefaultBoldUnderlineFont());
  EXPECT_EQ(def.lfWeight, 700);
  EXPECT_EQ(def.lfUnderline, 1);
  EXPECT_EQ(res_.GetDefaultFont(), UIResource().GetDefaultFont());  // process-wide
}

TEST_F(ResourceTest, StylesReadOnlyWhatTheirImagesAllow) {
  SkinStyle s = res_.GetStyle("W/styled", nullptr);
  ASSERT_NE(s.background, nullptr);
  EXPECT_EQ(s.background, s.foreground);  // same id, one cached bitmap
  EXPECT_EQ(s.bg_width, 2);
  EXPECT_EQ(s.bg_color_key, 1u + 2u * 256u + 3u * 65536u);
  EXPECT_EQ(s.margin_left + s.margin_top + s.margin_right + s.margin_bottom, 2);
  EXPECT_EQ(s.md, 4);
  EXPECT_EQ(s.fg_x, 1);
  EXPECT_EQ(s.align, 8);
  EXPECT_EQ(s.offset_x, 2);
  EXPECT_EQ(s.offset_y, -3);

  SkinStyle n = res_.GetStyle("W/no_image", nullptr);  // image id without a record
  EXPECT_EQ(n.background, nullptr);
  EXPECT_EQ(n.bg_width + n.margin_left + n.fg_width, 0);
  SkinStyle missing = res_.GetStyle("W/absent", nullptr);
  EXPECT_EQ(missing.background, nullptr);
  EXPECT_EQ(missing.bg_width, 0);

  SkinTextStyle t = res_.GetTextStyle("W/text", nullptr);
  EXPECT_EQ(t.font, res_.GetFont(1));
  EXPECT_EQ(t.format, 37u);
  EXPECT_EQ(t.color, 16777215u);
  EXPECT_EQ(t.offset_y, 2);
  EXPECT_EQ(t.text, L"安装");
  SkinTextStyle nf = res_.GetTextStyle("W/text_nofont", nullptr);
  EXPECT_EQ(nf.font, nullptr);  // drawn with the default font
  EXPECT_EQ(nf.format, 262181u);
}

TEST_F(ResourceTest, ImagesDecodeOnceAndFailuresAreNotCached) {
  CHBitmap* a = res_.GetImage(10, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Width(), 2);
  EXPECT_EQ(a->BitsPerPixel(), 32);
  EXPECT_EQ(res_.GetImage(10, true), a);
  EXPECT_EQ(res_.GetImage(11, true), nullptr);
  EXPECT_EQ(res_.GetImage(11, true), nullptr);
  EXPECT_EQ(res_.GetImage(99, true), nullptr);
  std::string blob;
  EXPECT_TRUE(res_.GetBlob("images", 11, blob));
  EXPECT_EQ(blob, "not an image");
}

struct MessageCount {
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kMsgColorizeChanged) ++count;
    return DefWindowProcW(h, m, w, l);
  }
  static int count;
};
int MessageCount::count = 0;

TEST_F(ResourceTest, ColorizeAdjustsFromPristinePixelsAndTellsEveryWindow) {
  CHBitmap* plain = res_.GetImage(10, true);
  ASSERT_NE(plain, nullptr);
  std::vector<unsigned char> original(plain->Bits(), plain->Bits() + plain->BitsSize());

  WNDCLASSW wc = {};
  wc.lpfnWndProc = &MessageCount::Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"GcColorizeProbe";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
  HWND child = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD, 0, 0, 5, 5, top, nullptr,
                               wc.hInstance, nullptr);
  HWND grandchild = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD, 0, 0, 2, 2, child,
                                    nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(top && child && grandchild);
  MessageCount::count = 0;

  EXPECT_EQ(res_.TransformColor(0x123456), 0x123456u);  // identity while all are 0
  EXPECT_TRUE(res_.SetColorize(120, 0, 0));
  EXPECT_EQ(MessageCount::count, 3);
  EXPECT_EQ(res_.GetHue(), 120);
  std::vector<unsigned char> shifted(plain->Bits(), plain->Bits() + plain->BitsSize());
  EXPECT_NE(shifted, original);
  COLORREF red = res_.TransformColor(RGB(255, 0, 0));
  EXPECT_NE(red, static_cast<COLORREF>(RGB(255, 0, 0)));
  EXPECT_EQ(res_.TransformColor(RGB(255, 0, 0)), red);

  // A second setting starts again from the pristine pixels, not from the shifted ones.
  EXPECT_TRUE(res_.SetColorize(0, 0, 0));
  EXPECT_EQ(std::vector<unsigned char>(plain->Bits(), plain->Bits() + plain->BitsSize()), original);
  EXPECT_TRUE(res_.SetColorize(120, 0, 0));
  EXPECT_EQ(std::vector<unsigned char>(plain->Bits(), plain->Bits() + plain->BitsSize()), shifted);
  DestroyWindow(top);
}

TEST(ResourceColorizeTest, ImagesAskedWithoutColorizeStayPlain) {
  std::string pack = TestPack();
  UIResource r;
  ASSERT_TRUE(r.LoadFromMemory(pack.data(), pack.size()));
  r.SetColorize(90, 20, 10);
  CHBitmap* kept = r.GetImage(10, false);
  ASSERT_NE(kept, nullptr);
  UIResource fresh;
  ASSERT_TRUE(fresh.LoadFromMemory(pack.data(), pack.size()));
  CHBitmap* ref = fresh.GetImage(10, false);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(0, std::memcmp(kept->Bits(), ref->Bits(), ref->BitsSize()));
  r.SetColorize(45, 0, 0);  // flag false: not re-adjusted either
  EXPECT_EQ(0, std::memcmp(kept->Bits(), ref->Bits(), ref->BitsSize()));
}

// Images are decoded on their first use: the size is known before, and an adjustment
// set in between reaches the pixels as if the image had been decoded at once.
TEST(ResourceColorizeTest, ImageFirstUsedAfterAdjustmentMatchesOneDecodedBefore) {
  std::string pack = TestPack();
  UIResource early, late;
  ASSERT_TRUE(early.LoadFromMemory(pack.data(), pack.size()));
  ASSERT_TRUE(late.LoadFromMemory(pack.data(), pack.size()));
  CHBitmap* decoded = early.GetImage(10, true);
  ASSERT_NE(decoded, nullptr);
  ASSERT_NE(decoded->Bits(), nullptr);
  const std::vector<unsigned char> plain(decoded->Bits(), decoded->Bits() + decoded->BitsSize());
  CHBitmap* waiting = late.GetImage(10, true);
  ASSERT_NE(waiting, nullptr);
  EXPECT_TRUE(waiting->DecodePending());
  EXPECT_EQ(waiting->Width(), decoded->Width());
  EXPECT_EQ(waiting->Height(), decoded->Height());
  EXPECT_TRUE(waiting->DecodePending());  // the size alone decodes nothing

  early.SetColorize(120, 30, 10);
  late.SetColorize(120, 30, 10);
  ASSERT_EQ(waiting->BitsSize(), decoded->BitsSize());
  EXPECT_FALSE(waiting->DecodePending());
  EXPECT_EQ(0, std::memcmp(waiting->Bits(), decoded->Bits(), decoded->BitsSize()));
  EXPECT_NE(0, std::memcmp(waiting->Bits(), plain.data(), plain.size()));
  // Back to no adjustment: the pristine pixels of the late decode are the plain ones.
  late.SetColorize(0, 0, 0);
  EXPECT_EQ(std::vector<unsigned char>(waiting->Bits(), waiting->Bits() + waiting->BitsSize()), plain);
}

// The agreement link of the compiled-in pack: on hover the label face underlined
// at the normal size (Wine's GDI+ draws no underline, so the font is checked), and
// the hand cursor, which ordinary buttons do not get.
TEST(SkinPackLink, HoverFontIsTheLabelFaceUnderlinedAndTheCursorIsTheHand) {
  UIResource r;
  ASSERT_TRUE(r.LoadFromResource(GetModuleHandleW(nullptr), L"UIR", 129));
  const JValue* text = r.Find("MainWindow/LisenceButton/Text", nullptr);
  ASSERT_NE(text, nullptr);
  const LOGFONTW normal = FontOf(r.GetTextStyle("normal", text).font);
  EXPECT_EQ(normal.lfUnderline, 0);
  EXPECT_STREQ(normal.lfFaceName, L"微软雅黑");
  for (const char* state : {"lighted", "pressed"}) {
    const LOGFONTW hover = FontOf(r.GetTextStyle(state, text).font);
    EXPECT_EQ(hover.lfUnderline, 1) << state;
    EXPECT_STREQ(hover.lfFaceName, normal.lfFaceName) << state;
    EXPECT_EQ(hover.lfHeight, normal.lfHeight) << state;
    EXPECT_EQ(hover.lfWeight, normal.lfWeight) << state;
  }

  uitest::HostWindow host;
  ASSERT_TRUE(uitest::CreateHost(&host, 610, 430));
  ASSERT_NE(CreateSkinControl(kUIButton, &r, &host, "MainWindow/LisenceButton", nullptr), nullptr);
  ASSERT_NE(CreateSkinControl(kUIButton, &r, &host, "MainWindow/InStall", nullptr), nullptr);
  auto cursor_at = [&host](int x, int y) {
    SendMessageW(host.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageW(host.GetHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(host.GetHwnd()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  EXPECT_EQ(cursor_at(150, 395), hand);  // the link at (140, 388), 90 x 24
  RECT install = {};
  for (const auto& child : host.Children())
    if (child->GetId() != 1010) install = child->GetRect();
  ASSERT_FALSE(IsRectEmpty(&install));
  EXPECT_NE(cursor_at(install.left + 5, install.top + 5), hand);
}

}  // namespace
