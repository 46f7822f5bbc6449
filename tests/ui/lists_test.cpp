// Toolbar, tab control, list view and header: real windows, real mouse
// messages, results read from the controls' state, notifications and the
// host's back buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/header_ctrl.h"
#include "ui/list_view.h"
#include "ui/scroll_bar.h"
#include "ui/tab_ctrl.h"
#include "ui/tool_bar.h"
#include "ui_test_support.h"

namespace {

using uitest::At;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr uint32_t kYellow = 0xFFFFFF00u, kGrey = 0xFF808080u, kCyan = 0xFF00FFFFu;

COLORREF Ref(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Colours an area given from the top of a 32-bit bitmap, opaque.
void Fill(CHBitmap* b, int x0, int y0, int w, int h, uint32_t argb) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      unsigned char* p = b->Bits() + (b->Height() - 1 - y) * b->Stride() + x * 4;
      p[0] = argb & 0xFF;
      p[1] = (argb >> 8) & 0xFF;
      p[2] = (argb >> 16) & 0xFF;
      p[3] = 0xFF;
    }
}

// A layered host (pixels readable from its back buffer) with a recording
// element between it and the controls, covering it.
class ListsTest : public ::testing::Test {
 protected:
  static constexpr int kW = 300, kH = 200;
  void SetUp() override {
    ASSERT_TRUE(uitest::CreateLayeredHost(&host_, kW, kH));
    uitest::ShowHost(&host_);
    recorder_ = host_.AddChild(std::make_unique<uitest::NoteRecorder>(&host_.commands));
    recorder_->SetPlacement(0, 0, kW, kH);
  }
  SkinStyle Solid(uint32_t argb, int w = 4, int h = 4) {
    bitmaps_.push_back(uitest::SolidBitmap(w, h, Ref(argb)));
    return uitest::SolidStyle(bitmaps_.back().get());
  }
  template <typename T>
  T* Make(int kind, const std::string& path, int id, RECT size) {
    res_.SetInt(path + "/id", id);
    res_.SetRect(path + "/size", size);
    return static_cast<T*>(CreateSkinControl(kind, &res_, recorder_, path.c_str(), nullptr));
  }
  void Send(UINT msg, int x, int y, WPARAM w = 0) {
    SendMessageW(host_.GetHwnd(), msg, w, At(x, y));
  }
  void Wheel(int x, int y, short delta) {
    POINT p = {x, y};
    ClientToScreen(host_.GetHwnd(), &p);
    SendMessageW(host_.GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(p.x, p.y));
  }
  uint32_t Px(int x, int y) {
    return uitest::PixelAt(host_.BackBufferBits(), host_.BackBufferStride(), kH, x, y);
  }

  uitest::HostWindow host_;
  uitest::NoteRecorder* recorder_ = nullptr;
  uitest::FakeResource res_;
  std::vector<std::unique_ptr<CHBitmap>> bitmaps_;
};

// ---- toolbar ------------------------------------------------------------------

class ToolBarTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // Two 10x10 images, three rows: normal, hot, pressed.
    strip_ = uitest::SolidBitmap(20, 30, 0);
    const uint32_t rows[3][2] = {{kRed, kCyan}, {kGreen, kGrey}, {kBlue, kYellow}};
    for (int row = 0; row < 3; ++row)
      for (int image = 0; image < 2; ++image) Fill(strip_.get(), image * 10, row * 10, 10, 10, rows[row][image]);
    res_.SetStyle("T/bkgnd", Solid(0xFF202020u));
    res_.SetStyle("T/seperator", Solid(kYellow));
    bar_ = Make<UIToolBar>(kUIToolBar, "T", 77, RECT{10, 10, 100, 20});
    ASSERT_NE(bar_, nullptr);
    bar_->SetImageStrip(strip_.get());
    // Layout: button 10..20, separator 22..30, button 32..42, button 44..54;
    // buttons 10 high centred in the 20-pixel bar: 15..25.
    bar_->AddButton(101, 0, L"Open");
    bar_->AddButton(0, 0, nullptr, true);
    bar_->AddButton(102, 1, L"Save");
    bar_->AddButton(103, 0, L"Off");
    bar_->EnableButton(3, false);
  }
  HCURSOR CursorAfterSetCursor() {
    SendMessageW(host_.GetHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(host_.GetHwnd()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  }
  std::unique_ptr<CHBitmap> strip_;
  UIToolBar* bar_ = nullptr;
};

TEST_F(ToolBarTest, LaysOutLeftToRightCentredAndDrawsStripRows) {
  EXPECT_EQ(Px(15, 20), kRed);     // first button, image 0
  EXPECT_EQ(Px(37, 20), kCyan);    // third, image 1
  EXPECT_EQ(Px(26, 12), kYellow);  // separator spans the bar's height
  EXPECT_EQ(Px(15, 12), 0xFF202020u);  // above the centred button: background
  EXPECT_EQ(Px(80, 20), 0xFF202020u);

  Send(WM_MOUSEMOVE, 37, 20);
  EXPECT_EQ(bar_->GetHot(), 2);
  EXPECT_EQ(Px(37, 20), kGrey);  // hot row
  EXPECT_EQ(Px(15, 20), kRed);
  Send(WM_LBUTTONDOWN, 37, 20, MK_LBUTTON);
  EXPECT_TRUE(bar_->IsHotPressed());
  EXPECT_EQ(Px(37, 20), kYellow);  // pressed row
  Send(WM_MOUSEMOVE, 200, 150, MK_LBUTTON);
  EXPECT_EQ(bar_->GetHot(), -1);
  EXPECT_EQ(Px(37, 20), kCyan);
}

TEST_F(ToolBarTest, ReleaseOverEnabledButtonNotifiesParentThenHost) {
  HWND host = host_.GetHwnd();
  Send(WM_MOUSEMOVE, 15, 20);
  Send(WM_LBUTTONDOWN, 15, 20, MK_LBUTTON);
  Send(WM_MOUSEMOVE, 200, 150, MK_LBUTTON);
  Send(WM_LBUTTONUP, 200, 150);  // released away from the toolbar: nothing
  EXPECT_TRUE(host_.commands.empty());

  uitest::Click(host, 15, 20);
  uitest::Click(host, 26, 20);  // separator
  uitest::Click(host, 49, 20);  // disabled
  uitest::Click(host, 80, 20);  // empty part of the bar
  Send(WM_LBUTTONDOWN, 15, 20, MK_LBUTTON);  // pressed on one button, released on another
  Send(WM_MOUSEMOVE, 37, 20, MK_LBUTTON);
  Send(WM_LBUTTONUP, 37, 20);
  EXPECT_EQ(host_.commands, (std::vector<int>{101, 102}));
  ASSERT_EQ(recorder_->notes.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const uitest::ChildNote& n = recorder_->notes[i];
    EXPECT_EQ(n.sender, bar_);
    EXPECT_EQ(n.msg, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(n.wParam, static_cast<WPARAM>(101 + i));
    EXPECT_EQ(n.lParam, reinterpret_cast<LPARAM>(host));
    EXPECT_EQ(n.host_commands_before, i);  // the parent hears first
  }
}

TEST_F(ToolBarTest, DisabledButtonIsNeverDrawnHotAndShowsTheArrow) {
  const HCURSOR hand = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));
  const HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  Send(WM_MOUSEMOVE, 15, 20);
  EXPECT_EQ(CursorAfterSetCursor(), hand);  // survives the host's WM_SETCURSOR
  Send(WM_MOUSEMOVE, 49, 20);
  EXPECT_EQ(bar_->GetHot(), 3);
  EXPECT_EQ(CursorAfterSetCursor(), arrow);
  Send(WM_LBUTTONDOWN, 49, 20, MK_LBUTTON);
  EXPECT_EQ(Px(49, 20), kRed);
}

// Finds the tooltip window the toolbar owns on the host.
struct TooltipSearch {
  HWND host;
  HWND found;
};
BOOL CALLBACK MatchTooltip(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<TooltipSearch*>(p);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0 && GetWindow(w, GW_OWNER) == s->host) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}
HWND TooltipOf(HWND host) {
  TooltipSearch search = {host, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), MatchTooltip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(ListsTest, ToolBarTooltipsKnowTextAndRectEvenForButtonsAddedBeforeAttaching) {
  auto strip = uitest::SolidBitmap(40, 30, RGB(1, 2, 3));  // 10x10 images
  auto bar = std::make_unique<UIToolBar>();
  bar->SetImageStrip(strip.get());
  bar->AddButton(1, 0, L"打开");
  bar->AddButton(0, 0, nullptr, true);
  bar->SetPlacement(0, 0, 200, 30);
  UIToolBar* raw = recorder_->AddChild(std::move(bar));
  raw->AddButton(2, 1, L"Save");
  HWND tip = TooltipOf(host_.GetHwnd());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);  // separators have no tool
  struct Case {
    UINT_PTR id;
    const wchar_t* text;
    RECT rect;
  } cases[] = {{1, L"打开", {0, 10, 10, 20}}, {3, L"Save", {22, 10, 32, 20}}};
  for (const Case& c : cases) {
    wchar_t text[80] = {};
    TOOLINFOW info = {};
    info.cbSize = sizeof(info);
    info.hwnd = host_.GetHwnd();
    info.uId = c.id;
    info.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(text, c.text);
    info.lpszText = nullptr;
    ASSERT_TRUE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.rect.left, c.rect.left);
    EXPECT_EQ(info.rect.top, c.rect.top);
    EXPECT_EQ(info.rect.right, c.rect.right);
    EXPECT_EQ(info.rect.bottom, c.rect.bottom);
  }
}

// ---- tab control --------------------------------------------------------------

class TabCtrlTest : public ListsTest {
 protected:
  // Runs of one colour (colour, length) near the bottom edge, below the
  // tabs' top-aligned titles.
  std::vector<std::pair<uint32_t, int>> TabRuns() {
    std::vector<std::pair<uint32_t, int>> runs;
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = Px(x, 28);
      if (runs.empty() || runs.back().first != c) runs.push_back({c, 0});
      ++runs.back().second;
    }
    return runs;
  }
};

TEST_F(TabCtrlTest, TabsSizedFromTextAndPressSelects) {
  res_.SetStyle("Tab/bkgnd", Solid(kGrey));
  res_.SetStyle("Tab/Item/normal", Solid(kRed));
  res_.SetStyle("Tab/Item/pressed", Solid(kGreen));
  SkinTextStyle text;
  text.color = RGB(255, 255, 255);
  res_.SetTextStyle("Tab/Text/normal", text);
  res_.SetTextStyle("Tab/Text/pressed", text);
  auto* tabs = Make<UITabCtrl>(kUITabCtrl, "Tab", 40, RECT{0, 0, kW, 30});
  ASSERT_NE(tabs, nullptr);
  tabs->AddTab(L"A");
  tabs->AddTab(L"A much longer title");
  EXPECT_EQ(tabs->GetSelected(), 0);
  auto runs = TabRuns();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, kGreen);
  EXPECT_EQ(runs[1].first, kRed);
  EXPECT_EQ(runs[2].first, kGrey);
  const int w0 = runs[0].second, w1 = runs[1].second;
  EXPECT_GT(w0, 24);
  EXPECT_GT(w1, w0 + 40);  // the longer title makes the wider tab

  uitest::Click(host_.GetHwnd(), w0 + w1 / 2, 15);
  EXPECT_EQ(tabs->GetSelected(), 1);
  runs = TabRuns();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], std::make_pair(kRed, w0));
  EXPECT_EQ(runs[1], std::make_pair(kGreen, w1));
  uitest::Click(host_.GetHwnd(), w0 + w1 / 2, 15);  // already selected
  uitest::Click(host_.GetHwnd(), kW - 5, 15);       // past the last tab
  EXPECT_EQ(tabs->GetSelected(), 1);
  ASSERT_EQ(recorder_->notes.size(), 1u);
  EXPECT_EQ(recorder_->notes[0].sender, tabs);
  EXPECT_EQ(recorder_->notes[0].lParam, 1);
}

// ---- list view and header -----------------------------------------------------

class ListViewTest : public ListsTest {
 protected:
  // 200x120 at the origin: a 20-pixel header, 30-pixel rows, a 10-pixel bar.
  UIListView* MakeList(int rows) {
    res_.SetInt("LV/Header/height", 20);
    res_.SetStyle("LV/ScrollBar/trackbar", Solid(kGrey, 10, 4));
    res_.SetStyle("LV/ScrollBar/thumb", Solid(kCyan, 10, 4));
    res_.SetStyle("LV/Item/odd", Solid(kRed));
    res_.SetStyle("LV/Item/even", Solid(kBlue));
    res_.SetStyle("LV/Item/selected", Solid(kGreen));
    res_.SetInt("LV/Item/height", 30);
    auto* list = Make<UIListView>(kUIListView, "LV", 60, RECT{0, 0, 200, 120});
    list->GetHeader()->AddColumn(L"Name", 100);
    for (int i = 0; i < rows; ++i) list->AddRow({L"row " + std::to_wstring(i), L"x"});
    return list;
  }
};

TEST_F(ListViewTest, RowsAlternateAndPressSelects) {
  UIListView* list = MakeList(3);  // 90 pixels fit the 100-pixel view: no bar
  EXPECT_EQ(Px(2, 30), kRed);
  EXPECT_EQ(Px(2, 60), kBlue);
  EXPECT_EQ(Px(2, 90), kRed);
  EXPECT_EQ(Px(195, 60), kBlue);  // rows take the whole width without a bar
  Send(WM_MOUSEMOVE, 2, 60);
  EXPECT_EQ(list->GetHot(), 1);
  uitest::Click(host_.GetHwnd(), 2, 60);
  EXPECT_EQ(list->GetSelected(), 1);
  EXPECT_EQ(Px(2, 60), kGreen);
  uitest::Click(host_.GetHwnd(), 2, 10);   // header
  uitest::Click(host_.GetHwnd(), 2, 115);  // below the last row
  EXPECT_EQ(list->GetSelected(), 1);
  Wheel(2, 60, -120);
  EXPECT_EQ(list->GetScrollOffset(), 0);  // nothing to scroll
}

TEST_F(ListViewTest, WheelAndScrollBarScrollWithinTheRows) {
  UIListView* list = MakeList(10);  // 300 pixels of rows in a 100-pixel view
  EXPECT_EQ(Px(195, 30), kCyan);   // the bar's thumb at the top
  EXPECT_EQ(Px(195, 110), kGrey);  // its track below
  EXPECT_EQ(Px(185, 30), kRed);    // rows stop at the bar
  Send(WM_MOUSEMOVE, 195, 110);
  Send(WM_LBUTTONDOWN, 195, 110, MK_LBUTTON);  // page down
  Send(WM_LBUTTONUP, 195, 110);
  EXPECT_EQ(list->GetScrollOffset(), 100);
  // Row 3 now runs from y 10 to 40: cut off at the header, not drawn over it.
  EXPECT_EQ(Px(2, 25), kBlue);
  EXPECT_NE(Px(2, 15), kBlue);
  EXPECT_EQ(Px(2, 55), kRed);  // row 4
  uitest::Click(host_.GetHwnd(), 2, 55);
  EXPECT_EQ(list->GetSelected(), 4);

  Wheel(2, 55, 120);  // away from the user: up one row
  EXPECT_EQ(list->GetScrollOffset(), 70);
  for (int i = 0; i < 8; ++i) Wheel(2, 55, -120);
  EXPECT_EQ(list->GetScrollOffset(), 200);  // stops at the last full view
  EXPECT_EQ(Px(2, 110), kBlue);             // row 9 at the bottom
  for (int i = 0; i < 9; ++i) Wheel(2, 55, 120);
  EXPECT_EQ(list->GetScrollOffset(), 0);
}

TEST_F(ListViewTest, TallerViewOrClearedRowsNeverLeaveItScrolledPastTheEnd) {
  UIListView* list = MakeList(10);
  Send(WM_MOUSEMOVE, 2, 55);
  for (int i = 0; i < 8; ++i) Wheel(2, 55, -120);
  ASSERT_EQ(list->GetScrollOffset(), 200);
  list->SetPlacement(0, 0, 200, 180);  // view of 160: the end is now at 140
  EXPECT_EQ(list->GetScrollOffset(), 140);
  auto* bar = static_cast<UIScrollBar*>(list->Children()[1].get());
  EXPECT_EQ(bar->GetPos(), 140);
  EXPECT_EQ(Px(2, 170), kBlue);  // row 9 ends at the bottom
  uitest::Click(host_.GetHwnd(), 2, 55);
  list->ClearRows();
  EXPECT_EQ(list->GetScrollOffset(), 0);
  EXPECT_EQ(list->GetSelected(), -1);
  list->AddRow({L"again"});
  EXPECT_EQ(Px(2, 30), kRed);    // the new first row is at the top
  EXPECT_EQ(Px(195, 30), kRed);  // and the bar went away
}

TEST_F(ListsTest, HeaderDrawsTitlesInsideTheirColumnsWithSplitters) {
  res_.SetStyle("H/bkgnd", Solid(kRed));
  res_.SetStyle("H/splitter", Solid(kGreen, 2, 4));
  SkinTextStyle text;
  text.color = RGB(255, 255, 255);
  text.format = DT_SINGLELINE | DT_VCENTER;
  res_.SetTextStyle("H/text", text);
  auto* header = Make<UIHeader>(kUIHeader, "H", 0, RECT{0, 0, 200, 24});
  ASSERT_NE(header, nullptr);
  header->AddColumn(L"Name", 80);
  header->AddColumn(L"WWWWWWWWWWWWWWWWWWWWWWWW", 60);  // far wider than its column
  header->AddColumn(L"", 60);
  auto count_not_red = [this](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = x0; x < x1; ++x) n += Px(x, y) != kRed;
    return n;
  };
  EXPECT_GT(count_not_red(0, 78), 0);  // "Name"
  EXPECT_EQ(Px(79, 12), kGreen);      // splitters centred on the column edges
  EXPECT_EQ(Px(80, 12), kGreen);
  EXPECT_EQ(Px(139, 12), kGreen);
  EXPECT_EQ(Px(140, 12), kGreen);
  EXPECT_EQ(count_not_red(142, 200), 0);  // the long title stops at its column; no splitter after the last
}

}  // namespace
