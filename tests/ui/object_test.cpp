/*
 * Tests the element tree under a host window: hover, presses, keyboard focus, timers, placement,
 * layered painting and the control factory. Input is sent to the host's window, which routes it to
 * the element under the mouse or the one with the focus. Recording elements and the recording host
 * append to one shared log, so a test can check the order of events across them. The tests send a
 * mouse move to a spot before pressing there. The layered tests read pixels instead, from the back
 * buffer or the screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/object.h"
#include "ui/pane.h"
#include "ui_test_support.h"

namespace {

using uitest::At;
using uitest::HostWindow;

// Shared by all recorders and the recording host. Tests clear it after their preparatory steps, so
// that the comparison covers only the step under test.
std::vector<std::string> g_log;

// An element that logs the events it receives.
class Recorder : public UIObject {
 public:
  explicit Recorder(std::string name) : name_(std::move(name)) {}
  LRESULT HandleMouseEnter(UINT, POINT) override { return Log("enter"); }
  LRESULT HandleMouseLeave(UINT, POINT) override { return Log("leave"); }
  LRESULT HandleMouseMove(UINT, POINT) override { return Log("move"); }
  LRESULT HandleLButtonDown(UINT, POINT) override { return Log("down"); }
  // Unlike the other handlers here, this one also runs the base handling after logging.
  LRESULT HandleLButtonUp(UINT flags, POINT p) override {
    Log("up");
    return UIObject::HandleLButtonUp(flags, p);
  }
  void HandleTimer(UINT_PTR id) override { Log("timer" + std::to_string(id)); }
  LRESULT HandleSetFocus(UIObject*) override { return Log("focus"); }
  LRESULT HandleKillFocus(UIObject*) override { return Log("blur"); }
  LRESULT HandleChar(UINT, UINT) override { return Log("char"); }

 private:
  LRESULT Log(const std::string& what) {
    g_log.push_back(name_ + " " + what);
    return 0;
  }
  std::string name_;
};

// Logs the mouse events that reach the host itself, which shows when a child's event is also
// passed to its parent and when it is not.
class RecordingHost : public HostWindow {
 public:
  LRESULT HandleMouseMove(UINT, POINT) override {
    g_log.push_back("host move");
    return 0;
  }
  LRESULT HandleLButtonDown(UINT, POINT) override {
    g_log.push_back("host down");
    return 0;
  }
  LRESULT HandleLButtonUp(UINT flags, POINT p) override {
    g_log.push_back("host up");
    return UIObject::HandleLButtonUp(flags, p);
  }
};

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    ASSERT_TRUE(uitest::CreateHost(&host_, 300, 200));
    a_ = Add("A", 10, 10, 50, 50);
    b_ = Add("B", 60, 10, 50, 50);  // adjacent to A
  }
  // The host takes ownership; the returned pointer is only borrowed and stays usable as long as
  // the host keeps the child.
  Recorder* Add(const char* name, int x, int y, int w, int h) {
    auto r = std::make_unique<Recorder>(name);
    r->SetPlacement(x, y, w, h);
    return host_.AddChild(std::move(r));
  }
  void Send(UINT msg, int x, int y, WPARAM w = 0) {
    SendMessageW(host_.GetHwnd(), msg, w, At(x, y));
  }
  RecordingHost host_;
  Recorder* a_ = nullptr;
  Recorder* b_ = nullptr;
};

TEST_F(ObjectTest, HoverLeavesFirstThenEntersThenParentMoves) {
  Send(WM_MOUSEMOVE, 20, 20);
  EXPECT_EQ(g_log, (std::vector<std::string>{"A enter", "A move", "host move"}));
  g_log.clear();
  Send(WM_MOUSEMOVE, 30, 30);  // same child: only the child hears the move
  EXPECT_EQ(g_log, (std::vector<std::string>{"A move"}));
  g_log.clear();
  Send(WM_MOUSEMOVE, 70, 20);
  EXPECT_EQ(g_log, (std::vector<std::string>{"A leave", "B enter", "B move", "host move"}));
  g_log.clear();
  // Sent by hand, so the result does not depend on where the real cursor is.
  SendMessageW(host_.GetHwnd(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"B leave"}));
  EXPECT_FALSE(a_->IsHovered());
  EXPECT_FALSE(b_->IsHovered());
  EXPECT_EQ(host_.GetHoverChild(), nullptr);
}

TEST_F(ObjectTest, ReleaseGoesToTheElementUnderTheMouse) {
  Send(WM_MOUSEMOVE, 20, 20);
  Send(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
  // The button is still down while the mouse crosses from A to B. The release must reach B, so a
  // press does not tie the mouse to the element it started on.
  Send(WM_MOUSEMOVE, 70, 20, MK_LBUTTON);
  g_log.clear();
  Send(WM_LBUTTONUP, 70, 20);
  EXPECT_EQ(g_log, (std::vector<std::string>{"B up"}));
  EXPECT_EQ(host_.GetFocusElement(), a_);  // focus follows presses only
}

TEST_F(ObjectTest, PressMovesFocusBetweenElements) {
  Send(WM_MOUSEMOVE, 20, 20);
  Send(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
  Send(WM_MOUSEMOVE, 70, 20);
  g_log.clear();
  Send(WM_LBUTTONDOWN, 70, 20, MK_LBUTTON);
  // The old element loses the focus before the new one gains it, and both happen before the press
  // itself is delivered.
  EXPECT_EQ(g_log, (std::vector<std::string>{"A blur", "B focus", "B down"}));
  Send(WM_MOUSEMOVE, 200, 150);
  g_log.clear();
  Send(WM_LBUTTONDOWN, 200, 150, MK_LBUTTON);  // on the bare host
  EXPECT_EQ(g_log, (std::vector<std::string>{"B blur", "host down"}));
  EXPECT_EQ(host_.GetFocusElement(), nullptr);
}

TEST_F(ObjectTest, DisabledElementAndItsParentReceiveNothing) {
  // Disabling does not make the element transparent to the mouse: it still covers the host, so
  // clicks on it are swallowed and do not fall through.
  b_->SetEnabled(false);
  Send(WM_MOUSEMOVE, 70, 20);
  g_log.clear();
  Send(WM_LBUTTONDOWN, 70, 20, MK_LBUTTON);
  Send(WM_LBUTTONUP, 70, 20);
  Send(WM_LBUTTONDBLCLK, 70, 20, MK_LBUTTON);
  EXPECT_EQ(g_log, (std::vector<std::string>{}));
  b_->SetVisible(false);  // hidden: the host is under the mouse again
  Send(WM_MOUSEMOVE, 71, 20);
  Send(WM_LBUTTONUP, 71, 20);
  // The leave shows that B was still tracked as hovered while disabled. It comes with the next
  // mouse move, not from hiding B.
  EXPECT_EQ(g_log, (std::vector<std::string>{"B leave", "host move", "host up"}));
}

TEST(Focus, HidingOrDisablingTheFocusElementOrItsGroupTakesTheKeyboardAway) {
  struct Case {
    const char* name;
    bool hide;        // else disable
    bool whole_group;
  } cases[] = {
      {"hidden", true, false},
      {"disabled", false, false},
      {"group hidden", true, true},
      {"group disabled", false, true},
  };
  for (const Case& c : cases) {
    g_log.clear();
    // A fresh host for each case, so no focus or hover carries over from the one before.
    RecordingHost host;
    ASSERT_TRUE(uitest::CreateHost(&host, 300, 200));
    auto pane = std::make_unique<UIPane>();
    pane->SetPlacement(100, 50, 150, 100);
    UIObject* group = host.AddChild(std::move(pane));
    auto box = std::make_unique<Recorder>("E");
    box->SetPlacement(10, 10, 80, 30);
    UIObject* element = group->AddChild(std::move(box));
    HWND hwnd = host.GetHwnd();
    // The pane starts at (100, 50) and the element 10 pixels further in, at (110, 60), so (120,
    // 70) lies inside both.
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, At(120, 70));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(120, 70));
    SendMessageW(hwnd, WM_CHAR, 'a', 1);
    ASSERT_EQ(host.GetFocusElement(), element) << c.name;
    // With the whole group as target, the element's own flags are left alone, yet it must still
    // lose the focus because an ancestor is hidden or disabled.
    UIObject* target = c.whole_group ? group : element;
    g_log.clear();
    if (c.hide) target->SetVisible(false);
    else target->SetEnabled(false);
    EXPECT_EQ(host.GetFocusElement(), nullptr) << c.name;
    SendMessageW(hwnd, WM_CHAR, 'b', 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"E blur"})) << c.name << ": no typing after it";
  }
}

// Ids are numbered per host, not per element: A gets 1 and B then gets 2. A freed id comes back
// only if it was the largest; after 1 is stopped, 2 is still registered and the next id is 3.
TEST_F(ObjectTest, TimerIdsReuseTheLargestPlusOne) {
  EXPECT_EQ(a_->StartTimer(10, a_), 1u);
  EXPECT_EQ(b_->StartTimer(10, b_), 2u);
  EXPECT_TRUE(host_.StopTimer(2));
  // The second argument is the element that receives the ticks, so this timer started through A is
  // logged as "B timer2".
  EXPECT_EQ(a_->StartTimer(10, b_), 2u);
  EXPECT_TRUE(host_.StopTimer(1));
  EXPECT_EQ(a_->StartTimer(10, a_), 3u);  // largest registered is 2
  g_log.clear();
  const DWORD until = GetTickCount() + 2000;
  MSG msg;
  // Waits for at most two seconds and stops early once two events are logged. Only the queue is
  // polled, with short sleeps, so a missing timer fails the test instead of hanging it.
  while (GetTickCount() < until && g_log.size() < 2) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    else Sleep(5);
  }
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "B timer2"), g_log.end());
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "A timer3"), g_log.end());
  EXPECT_EQ(std::find(g_log.begin(), g_log.end(), "A timer1"), g_log.end());
  Recorder orphan("orphan");
  EXPECT_EQ(orphan.StartTimer(10, &orphan), 0u);  // no host window
}

TEST(Placement, NegativeOffsetsAndEmptySizes) {
  HostWindow host;
  ASSERT_TRUE(uitest::CreateHost(&host, 656, 304));
  auto make = [&host](int x, int y, int w, int h) {
    auto pane = std::make_unique<UIPane>();
    pane->SetPlacement(x, y, w, h);
    return host.AddChild(std::move(pane));
  };
  // A negative x counts from the parent's right edge: 656 - 303 = 353, and adding the width of 194
  // gives 547.
  UIObject* button = make(-303, 141, 194, 67);
  EXPECT_EQ(button->GetRect().left, 353);
  EXPECT_EQ(button->GetRect().right, 547);
  EXPECT_EQ(button->GetRect().top, 141);
  UIObject* nothing = make(0, 0, 0, 0);
  EXPECT_TRUE(IsRectEmpty(&nothing->GetRect()));
  // An empty element must not be hit, not even at its own origin.
  EXPECT_EQ(host.ChildFromPoint(POINT{0, 0}), nullptr);
  // A nested child counts from its parent's edges.
  auto inner = std::make_unique<UIPane>();
  inner->SetPlacement(-20, -10, 10, 5);
  UIObject* child = button->AddChild(std::move(inner));
  // The parent's right and bottom edges are 547 and 141 + 67 = 208, so the child starts at 547 -
  // 20 = 527 and 208 - 10 = 198.
  EXPECT_EQ(child->GetRect().left, 527);
  EXPECT_EQ(child->GetRect().top, 198);
  // Resizing the window re-lays out the children from the far edge.
  SetWindowPos(host.GetHwnd(), nullptr, 0, 0, 700, 304, SWP_NOMOVE | SWP_NOZORDER);
  // The host is now 700 wide: 700 - 303 = 397. The parent's right edge moves to 591, which carries
  // the nested child to 591 - 20 = 571.
  EXPECT_EQ(button->GetRect().left, 397);
  EXPECT_EQ(child->GetRect().left, 571);
}

// A layered host whose children are solid panes; pixels are read from its back buffer.
TEST(LayeredHost, SetVisibleRepaintsTheAreaUnderneath) {
  HostWindow host;
  ASSERT_TRUE(uitest::CreateLayeredHost(&host, 200, 100));
  auto red = uitest::SolidBitmap(4, 4, RGB(255, 0, 0));
  uitest::FakeResource res;
  res.SetStyle("P/bkgnd", uitest::SolidStyle(red.get()));
  res.SetRect("P/size", RECT{20, 20, 50, 40});
  UIObject* pane = CreateSkinControl(kUIPane, &res, &host, "P", nullptr);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(host.BackBufferBits(), nullptr);  // hidden: nothing painted yet
  ShowWindow(host.GetHwnd(), SW_SHOWNOACTIVATE);
  uitest::Pump();
  ASSERT_NE(host.BackBufferBits(), nullptr);
  // Fetches the buffer pointer on each call, so none is held across a repaint. The pane covers x
  // 20 to 70 and y 20 to 60, which puts (30, 30) inside it and (10, 10) outside.
  auto px = [&host](int x, int y) {
    return uitest::PixelAt(host.BackBufferBits(), host.BackBufferStride(), 100, x, y);
  };
  EXPECT_EQ(px(30, 30), 0xFFFF0000u);
  EXPECT_EQ(px(10, 10), 0u);
  pane->SetVisible(false);
  EXPECT_EQ(px(30, 30), 0u);  // repainted at once, cleared to transparent black
  pane->SetVisible(true);
  EXPECT_EQ(px(30, 30), 0xFFFF0000u);
  ShowWindow(host.GetHwnd(), SW_HIDE);
  pane->SetVisible(false);  // dropped while hidden
  // The old pixel is expected here: a hidden window is not repainted, so the buffer still holds
  // the last picture.
  EXPECT_EQ(px(30, 30), 0xFFFF0000u);
  ShowWindow(host.GetHwnd(), SW_SHOWNOACTIVATE);  // shown again: no stale content
  // There is no pump before this read, so showing the window has to repaint it before ShowWindow
  // returns.
  EXPECT_EQ(px(30, 30), 0u);
  ShowWindow(host.GetHwnd(), SW_HIDE);
  pane->SetVisible(true);
  ShowWindow(host.GetHwnd(), SW_SHOWNOACTIVATE);
  EXPECT_EQ(px(30, 30), 0xFFFF0000u);
}

// The colour the screen shows at (x, y) once `ready` accepts it (Xvfb without a
// compositor shows a layered window's pixels as if over black), or the last read.
template <typename Ready>
COLORREF ScreenPixelOnce(int x, int y, Ready ready) {
  COLORREF c = CLR_INVALID;
  // Up to 100 tries with 20 ms between them, about two seconds, because the screen may show the
  // new content later than the call that caused it. CLR_INVALID is passed to the predicate too,
  // which has to reject it.
  for (int i = 0; i < 100; ++i) {
    uitest::Pump();
    HDC screen = GetDC(nullptr);
    c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    if (ready(c)) break;
    Sleep(20);
  }
  return c;
}

TEST(LayeredHost, WindowAlphaSurvivesLaterRepaints) {
  HostWindow host;
  // The window is 100 by 100 at (300, 300), so the screen point (350, 350) read below is its
  // middle.
  ASSERT_TRUE(uitest::CreateLayeredHost(&host, 100, 100, 300, 300));
  auto blue = uitest::SolidBitmap(4, 4, RGB(0, 0, 255));
  auto white = uitest::SolidBitmap(4, 4, RGB(255, 255, 255));
  uitest::FakeResource res;
  res.SetStyle("Under/bkgnd", uitest::SolidStyle(blue.get()));
  res.SetStyle("Over/bkgnd", uitest::SolidStyle(white.get()));
  res.SetRect("Under/size", RECT{0, 0, 100, 100});
  res.SetRect("Over/size", RECT{0, 0, 100, 100});
  CreateSkinControl(kUIPane, &res, &host, "Under", nullptr);
  // Created after the blue pane and the same size, so it is painted on top and hides it
  // completely.
  UIObject* over = CreateSkinControl(kUIPane, &res, &host, "Over", nullptr);
  ShowWindow(host.GetHwnd(), SW_SHOWNOACTIVATE);
  ASSERT_TRUE(host.SetWindowAlpha(128));
  const COLORREF faded_white =
      ScreenPixelOnce(350, 350, [](COLORREF c) { return c != CLR_INVALID && GetRValue(c) < 200; });
  // White at alpha 128 over black gives 255 * 128 / 255 = 128. Unfaded white would read 255, which
  // the predicate's limit of 200 rejects while the change is pending.
  EXPECT_NEAR(GetRValue(faded_white), 128, 2);
  over->SetVisible(false);  // a repaint of new content
  const COLORREF now =
      ScreenPixelOnce(350, 350, [](COLORREF c) { return c != CLR_INVALID && GetRValue(c) == 0; });
  // Red at 0 means the white pane is gone. Blue then tells whether the alpha survived: about 128
  // if it did, 255 if the repaint had reset it.
  EXPECT_EQ(GetRValue(now), 0);
  EXPECT_NEAR(GetBValue(now), 128, 2) << "the repaint must keep the constant alpha";
  EXPECT_EQ(host.GetWindowAlpha(), 128);
}

TEST(Factory, KindsAndOwnership) {
  HostWindow host;
  ASSERT_TRUE(uitest::CreateHost(&host, 100, 100));
  // A null resource is accepted: controls are still created and attached, just without skin data.
  // The frame window is the one kind in this range that the factory refuses, as it is not a child
  // control.
  for (int kind = 1; kind <= 15; ++kind) {
    UIObject* c = CreateSkinControl(kind, nullptr, &host, "x", nullptr);
    if (kind == kUIFrameWindow) {
      EXPECT_EQ(c, nullptr);
    } else {
      ASSERT_NE(c, nullptr) << kind;
      EXPECT_EQ(c->GetKind(), kind);
      EXPECT_EQ(c->GetParent(), &host);
    }
  }
  EXPECT_EQ(CreateSkinControl(16, nullptr, &host, "x", nullptr), nullptr);
  EXPECT_EQ(CreateSkinControl(0, nullptr, &host, "x", nullptr), nullptr);
  EXPECT_EQ(CreateSkinControl(kUIButton, nullptr, nullptr, "x", nullptr), nullptr);
  // Fifteen kinds minus the refused one; the failed calls must not have attached anything to the
  // host.
  EXPECT_EQ(host.Children().size(), 14u);
}

}  // namespace
