/*
 * Drives a skinned frame window through real window messages and checks its hit-test zones, system
 * buttons, maximize and restore, and window region. The fixture fills a fake resource with skin
 * values; Open then creates the window, loads the skin and adds a label and a button. A test that
 * needs other skin values sets them before the skin is loaded. Subclasses of the frame record the
 * commands they receive, and posted messages reach them only once the test pumps the queue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/button.h"
#include "ui/frame_window.h"
#include "ui_test_support.h"

namespace {

using uitest::At;

// Commands and system commands are logged and passed on, but a close is logged and swallowed, so
// the window outlives a click on its close button and can still be resized and inspected.
class TestFrame : public UIFrameWindow {
 public:
  LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam) override {
    // Windows uses the low four bits of this wParam internally, so they are masked off. SC_CLOSE,
    // 0xF060, is logged as 61536.
    log.push_back("syscommand " + std::to_string(wParam & 0xFFF0));
    return UIFrameWindow::OnSysCommand(wParam, lParam);
  }
  LRESULT OnClose(WPARAM, LPARAM) override {
    log.push_back("close");
    return 0;
  }
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override {
    log.push_back("command " + std::to_string(wParam));
    return UIFrameWindow::OnCommand(wParam, lParam);
  }
  std::vector<std::string> log;
};

class FrameTest : public ::testing::Test {
 protected:
  // The rectangles hold x, y, width and height, not four edges, and a negative x counts back from
  // the right edge. In a window 610 wide, Close runs from 610 - 61 = 549 to 549 + 46 = 595, and
  // Restore from 510 to 540.
  void SetUp() override {
    SkinStyle top;
    top.bg_width = 610;
    top.bg_height = 290;
    res_.SetStyle("MainWindow/Frames/Top/normal", top);
    res_.SetInt("MainWindow/SysBtns/Close/id", 1000);
    res_.SetRect("MainWindow/SysBtns/Close/size", RECT{-61, 14, 46, 36});
    res_.SetRect("MainWindow/SysBtns/Maximize/size", RECT{0, 0, 0, 0});
    res_.SetRect("MainWindow/SysBtns/Restore/size", RECT{-100, 14, 30, 30});
    res_.SetRect("MainWindow/Title/size", RECT{100, 100, 100, 20});
    res_.SetRect("MainWindow/InStall/size", RECT{300, 100, 80, 30});
  }
  void Open(DWORD style) {
    uitest::EnsureWindowClass();
    ASSERT_TRUE(frame_.Create(nullptr, L"frame", style, 0, 20, 20, 610, 430, nullptr,
                              L"CHWindow"));
    ASSERT_TRUE(frame_.LoadSkin(&res_, "MainWindow", nullptr));
    CreateSkinControl(kUILabel, &res_, &frame_, "MainWindow/Title", nullptr);
    CreateSkinControl(kUIButton, &res_, &frame_, "MainWindow/InStall", nullptr);
    ShowWindow(frame_.GetHwnd(), SW_SHOWNOACTIVATE);
    uitest::Pump();
  }
  LRESULT HitTest(int x, int y) {
    // WM_NCHITTEST carries screen coordinates, so the client point has to be converted first.
    POINT p = {x, y};
    ClientToScreen(frame_.GetHwnd(), &p);
    return SendMessageW(frame_.GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  }
  // Declared before the frame and therefore destroyed after it, so the skin source outlives the
  // window that was loaded from it.
  uitest::FakeResource res_;
  TestFrame frame_;
};

TEST_F(FrameTest, CaptionInTheTopPartLabelsDoNotBlock) {
  Open(WS_POPUP | WS_CAPTION);
  // WS_CAPTION covers two style bits; both must be gone although Open asked for them.
  EXPECT_EQ(GetWindowLongPtrW(frame_.GetHwnd(), GWL_STYLE) & WS_CAPTION, 0);
  // The top part is 290 pixels high, so y 289 is its last row and y 290 the first one below it.
  struct Case {
    const char* name;
    int x, y;
    LRESULT expected;
  } cases[] = {
      {"top part", 10, 10, HTCAPTION},
      {"bottom of the top part", 10, 289, HTCAPTION},
      {"on a label", 150, 110, HTCAPTION},
      {"on a button", 310, 110, HTCLIENT},
      {"on the close button", 560, 20, HTCLIENT},
      {"where a hidden restore button lies", 515, 20, HTCAPTION},
      {"below the top part", 10, 290, HTCLIENT},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTest(c.x, c.y), c.expected) << c.name;
}

TEST_F(FrameTest, ResizableFrameZones) {
  SkinStyle side;
  side.bg_width = 6;
  side.bg_height = 6;
  res_.SetStyle("MainWindow/Frames/Left/normal", side);
  res_.SetStyle("MainWindow/Frames/Right/normal", side);
  res_.SetStyle("MainWindow/Frames/Bottom/normal", side);
  Open(WS_POPUP | WS_THICKFRAME);
  RECT client;
  GetClientRect(frame_.GetHwnd(), &client);
  ASSERT_EQ(client.right, 610);  // the client area covers the whole window
  // The bottom strip starts at 430 - 6 = 424, yet y 422 at the left edge is already a corner:
  // corners reach further along the sides than the strips are thick. At the top, y 1 resizes while
  // y 5 already counts as caption.
  struct Case {
    int x, y;
    LRESULT expected;
  } cases[] = {
      {1, 1, HTTOPLEFT},      {607, 2, HTTOPRIGHT}, {300, 1, HTTOP},
      {300, 5, HTCAPTION},    {2, 300, HTLEFT},     {2, 422, HTBOTTOMLEFT},
      {607, 300, HTRIGHT},    {607, 421, HTBOTTOMRIGHT},
      {2, 427, HTBOTTOMLEFT}, {300, 427, HTBOTTOM}, {608, 427, HTBOTTOMRIGHT},
      {300, 350, HTCLIENT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HitTest(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(FrameTest, CloseButtonDeliversItsIdThenTheCloseCommand) {
  Open(WS_POPUP);
  ASSERT_NE(frame_.GetCloseButton(), nullptr);
  EXPECT_EQ(frame_.GetCloseButton()->GetRect().right, 610 - 15);
  EXPECT_TRUE(IsRectEmpty(&frame_.GetMaximizeButton()->GetRect()));
  EXPECT_FALSE(frame_.GetRestoreButton()->IsVisible());
  // Start from an empty log, so that only what the click causes is compared.
  frame_.log.clear();
  uitest::Click(frame_.GetHwnd(), 560, 20);
  EXPECT_EQ(frame_.log, (std::vector<std::string>{"command 1000"}));
  uitest::Pump();  // the system command was posted
  EXPECT_EQ(frame_.log,
            (std::vector<std::string>{"command 1000", "syscommand 61536", "close"}));
  // The button keeps its distance from the right edge: 700 - 61 + 46 = 685.
  frame_.Resize(700, 430);
  EXPECT_EQ(frame_.GetCloseButton()->GetRect().right, 700 - 15);
}

// A frame whose close is the default one: the window is destroyed by it.
class ClosingFrame : public UIFrameWindow {
 public:
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back(static_cast<int>(wParam));
    return UIFrameWindow::OnCommand(wParam, lParam);
  }
  std::vector<int> commands;
};

TEST_F(FrameTest, CloseButtonReachesOnCommandBeforeTheDefaultCloseDestroysTheWindow) {
  // Replaces the id from SetUp, and must come before LoadSkin for the button to report it.
  res_.SetInt("MainWindow/SysBtns/Close/id", 4563);
  ClosingFrame frame;
  uitest::EnsureWindowClass();
  ASSERT_TRUE(frame.Create(nullptr, L"frame", WS_POPUP, 0, 20, 20, 610, 430, nullptr,
                           L"CHWindow"));
  ASSERT_TRUE(frame.LoadSkin(&res_, "MainWindow", nullptr));
  ShowWindow(frame.GetHwnd(), SW_SHOWNOACTIVATE);
  uitest::Pump();
  // Kept because GetHwnd returns null after the window is destroyed, while IsWindow still needs
  // the old handle.
  HWND hwnd = frame.GetHwnd();
  uitest::Click(hwnd, 560, 20);
  uitest::Pump();
  EXPECT_EQ(frame.commands, (std::vector<int>{4563}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(frame.GetHwnd(), nullptr);
}

TEST_F(FrameTest, MaximizeAndRestoreButtonsSwap) {
  // The same rectangle as Restore, so both buttons share one spot and the visible one has to take
  // the click.
  res_.SetRect("MainWindow/SysBtns/Maximize/size", RECT{-100, 14, 30, 30});
  Open(WS_POPUP);
  UIButton* maximize = frame_.GetMaximizeButton();
  UIButton* restore = frame_.GetRestoreButton();
  uitest::Click(frame_.GetHwnd(), 515, 20);
  uitest::Pump();
  ASSERT_TRUE(IsZoomed(frame_.GetHwnd()));
  EXPECT_FALSE(maximize->IsVisible());
  EXPECT_TRUE(restore->IsVisible());
  const RECT r = restore->GetRect();  // laid out from the right edge of the larger window
  uitest::Click(frame_.GetHwnd(), r.left + 5, r.top + 5);
  uitest::Pump();
  EXPECT_FALSE(IsZoomed(frame_.GetHwnd()));
  EXPECT_TRUE(maximize->IsVisible());
  EXPECT_FALSE(restore->IsVisible());
}

TEST_F(FrameTest, OrdinaryWindowGetsRegionOnePixelLarger) {
  Open(WS_POPUP);
  RECT box;
  // ERROR is what this call returns for a window without a region, so the check also proves that
  // one was set.
  ASSERT_NE(GetWindowRgnBox(frame_.GetHwnd(), &box), ERROR);
  EXPECT_EQ(box.right, 611);
  EXPECT_EQ(box.bottom, 431);
  ASSERT_TRUE(frame_.EnableLayered());
  frame_.Resize(620, 430);
  EXPECT_EQ(GetWindowRgnBox(frame_.GetHwnd(), &box), ERROR);  // layered: no region
}

}  // namespace
