#include <gtest/gtest.h>

#include <thread>

#include "ui/button.h"
#include "ui/check_box.h"
#include "ui/edit_box.h"
#include "ui/label.h"
#include "ui/progress.h"
#include "ui/radio_box.h"
#include "ui/scroll_bar.h"
#include "ui_test_support.h"

namespace {

using uitest::At;
using uitest::Click;
using uitest::HostWindow;

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(uitest::CreateHost(&host_, 400, 300)); }
  template <typename T>
  T* Make(int kind, const std::string& name, int id, RECT size) {
    res_.SetInt("W/" + name + "/id", id);
    res_.SetRect("W/" + name + "/size", size);
    return static_cast<T*>(CreateSkinControl(kind, &res_, &host_, ("W/" + name).c_str(), nullptr));
  }
  void Send(UINT msg, int x, int y, WPARAM w = 0) {
    SendMessageW(host_.GetHwnd(), msg, w, At(x, y));
  }
  HostWindow host_;
  uitest::FakeResource res_;
};

TEST_F(ControlsTest, ButtonStatesAndClickFromAPressElsewhere) {
  auto* button = Make<UIButton>(kUIButton, "Button1", 0x107D1, RECT{-303, 141, 194, 67});
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetRect().left, 400 - 303);
  Send(WM_MOUSEMOVE, 150, 160);
  EXPECT_EQ(button->GetMouseState(), UIButton::kLighted);
  Send(WM_LBUTTONDOWN, 150, 160, MK_LBUTTON);
  EXPECT_EQ(button->GetMouseState(), UIButton::kPressed);
  Send(WM_MOUSEMOVE, 10, 10, MK_LBUTTON);
  Send(WM_LBUTTONUP, 10, 10);  // released outside: no click
  EXPECT_EQ(button->GetMouseState(), UIButton::kNormal);
  EXPECT_TRUE(host_.commands.empty());
  Send(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  Send(WM_MOUSEMOVE, 150, 160, MK_LBUTTON);
  Send(WM_LBUTTONUP, 150, 160);
  EXPECT_EQ(host_.commands, (std::vector<int>{0x07D1}));  // low 16 bits: 2001
}

TEST_F(ControlsTest, CheckBoxTogglesWithNotificationsSetCheckWithout) {
  auto* box = Make<UICheckBox>(kUICheckBox, "Check", 0x10003, RECT{10, 10, 20, 20});
  Click(host_.GetHwnd(), 15, 15);
  EXPECT_TRUE(box->GetCheck());
  Send(WM_MOUSEMOVE, 300, 200);
  Click(host_.GetHwnd(), 15, 15);
  EXPECT_FALSE(box->GetCheck());
  EXPECT_EQ(host_.commands, (std::vector<int>{0x10003, 0x10003}));  // all 32 bits of the id
  box->SetCheck(true);
  EXPECT_TRUE(box->GetCheck());
  EXPECT_EQ(box->GetMouseState(), UIButton::kNormal);
  EXPECT_EQ(host_.commands.size(), 2u);
  // A release over an unchecked box after a press elsewhere finds it lighted: nothing.
  box->SetCheck(false);
  Send(WM_MOUSEMOVE, 300, 200);
  Send(WM_LBUTTONDOWN, 300, 200, MK_LBUTTON);
  Send(WM_MOUSEMOVE, 15, 15, MK_LBUTTON);
  Send(WM_LBUTTONUP, 15, 15);
  EXPECT_FALSE(box->GetCheck());
  EXPECT_EQ(host_.commands.size(), 2u);
}

TEST_F(ControlsTest, KeyboardMovesFocusAndPressesLikeTheMouse) {
  auto* ok = Make<UIButton>(kUIButton, "Ok", 11, RECT{10, 10, 60, 20});
  auto* box = Make<UICheckBox>(kUICheckBox, "Box", 0x10012, RECT{10, 40, 60, 20});
  auto* hidden = Make<UIButton>(kUIButton, "Hidden", 13, RECT{10, 70, 60, 20});
  auto* off = Make<UIButton>(kUIButton, "Off", 14, RECT{10, 100, 60, 20});
  auto* cancel = Make<UIButton>(kUIButton, "Cancel", 15, RECT{10, 130, 60, 20});
  Make<UILabel>(kUILabel, "Text", 0, RECT{10, 160, 60, 20});  // no tab stop
  hidden->SetVisible(false);
  off->SetEnabled(false);
  host_.SetPrimaryButton(ok);
  host_.SetCancelButton(cancel);
  const HWND hwnd = host_.GetHwnd();
  auto key = [&](UINT vk) { SendMessageW(hwnd, WM_KEYDOWN, vk, 1); };

  // Shown: the focus is on the primary button, the mark not yet drawn.
  ShowWindow(hwnd, SW_HIDE);
  ShowWindow(hwnd, SW_SHOW);
  EXPECT_EQ(host_.GetFocusElement(), ok);
  EXPECT_FALSE(host_.IsFocusMarkShown());
  // Tab skips the hidden and the disabled button and wraps.
  std::vector<UIObject*> seen;
  for (int i = 0; i < 3; ++i) {
    key(VK_TAB);
    seen.push_back(host_.GetFocusElement());
  }
  EXPECT_EQ(seen, (std::vector<UIObject*>{box, cancel, ok}));
  EXPECT_TRUE(host_.IsFocusMarkShown());
  key(VK_TAB);
  ASSERT_EQ(host_.GetFocusElement(), box);
  key(VK_SPACE);
  EXPECT_TRUE(box->GetCheck());
  SendMessageW(hwnd, WM_KEYDOWN, VK_SPACE, 1 | (1 << 30));  // auto-repeat: no second toggle
  EXPECT_TRUE(box->GetCheck());
  key(VK_RETURN);  // from a check box: the primary button
  key(VK_ESCAPE);
  EXPECT_EQ(host_.commands, (std::vector<int>{0x10012, 11, 15}));
  // Enter on a focused push button presses that one; a disabled primary does nothing.
  host_.commands.clear();
  host_.SetFocusElement(cancel);
  key(VK_RETURN);
  host_.SetFocusElement(box);
  ok->SetEnabled(false);
  key(VK_RETURN);
  EXPECT_EQ(host_.commands, (std::vector<int>{15}));
}

TEST_F(ControlsTest, ExplicitTabOrderAndFocusLostWithTheControl) {
  auto* a = Make<UIButton>(kUIButton, "A", 1, RECT{10, 10, 60, 20});
  auto* b = Make<UIButton>(kUIButton, "B", 2, RECT{10, 40, 60, 20});
  auto* c = Make<UIButton>(kUIButton, "C", 3, RECT{10, 70, 60, 20});
  host_.SetTabOrder({c, a, b});
  const HWND hwnd = host_.GetHwnd();
  SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(host_.GetFocusElement(), c);
  SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(host_.GetFocusElement(), a);
  a->SetVisible(false);  // a hidden control gives the focus up
  EXPECT_EQ(host_.GetFocusElement(), nullptr);
  SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(host_.GetFocusElement(), c);
}

TEST_F(ControlsTest, DisabledCheckBoxIgnoresClicks) {
  auto* box = Make<UICheckBox>(kUICheckBox, "Check", 7, RECT{10, 10, 20, 20});
  box->SetEnabled(false);
  Click(host_.GetHwnd(), 15, 15);
  EXPECT_FALSE(box->GetCheck());
  EXPECT_TRUE(host_.commands.empty());
}

TEST_F(ControlsTest, RadioBoxesAreExclusive) {
  UIRadioBox* radios[3];
  for (int i = 0; i < 3; ++i)
    radios[i] = Make<UIRadioBox>(kUIRadioBox, "R" + std::to_string(i), 50 + i,
                                 RECT{10, 10 + 30 * i, 20, 20});
  auto checked = [&radios] {
    return std::vector<bool>{radios[0]->GetCheck(), radios[1]->GetCheck(), radios[2]->GetCheck()};
  };
  Click(host_.GetHwnd(), 15, 45);
  EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
  Click(host_.GetHwnd(), 15, 75);
  EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
  Send(WM_MOUSEMOVE, 300, 200);
  Click(host_.GetHwnd(), 15, 75);  // already selected: no second notification
  EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(host_.commands, (std::vector<int>{51, 52}));
  radios[0]->SetCheck(true);  // SetCheck leaves the siblings alone
  EXPECT_EQ(checked(), (std::vector<bool>{true, false, true}));
}

// Records what its children report, with the number of host commands seen at the time.
class NoteTaker : public UIObject {
 public:
  explicit NoteTaker(const std::vector<int>* host_commands) : host_commands_(host_commands) {}
  LRESULT OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND)
      notes.push_back({sender, static_cast<int>(wParam), lParam, host_commands_->size()});
    return UIObject::OnChildNotify(sender, msg, wParam, lParam);
  }
  struct Note {
    UIObject* sender;
    int id;
    LPARAM lParam;
    size_t host_commands_before;
  };
  std::vector<Note> notes;

 private:
  const std::vector<int>* host_commands_;
};

TEST_F(ControlsTest, EveryButtonKindReportsAClickToItsParentThenTheHost) {
  struct Case {
    const char* name;
    int kind;
    int expected_id;  // buttons carry the low 16 bits, check boxes all 32
  } cases[] = {
      {"button", kUIButton, 0x0003},
      {"check box", kUICheckBox, 0x10003},
      {"check box ex", kUICheckBoxEx, 0x10003},
      {"radio box", kUIRadioBox, 0x10003},
      {"drop button", kUIDropButton, 0x0003},
  };
  for (const Case& c : cases) {
    HostWindow host;
    ASSERT_TRUE(uitest::CreateHost(&host, 200, 100));
    auto* parent = host.AddChild(std::make_unique<NoteTaker>(&host.commands));
    parent->SetPlacement(0, 0, 200, 100);
    res_.SetInt(std::string("K/") + c.name + "/id", 0x10003);
    res_.SetRect(std::string("K/") + c.name + "/size", RECT{10, 10, 40, 20});
    UIObject* control =
        CreateSkinControl(c.kind, &res_, parent, (std::string("K/") + c.name).c_str(), nullptr);
    ASSERT_NE(control, nullptr) << c.name;
    Click(host.GetHwnd(), 20, 15);
    ASSERT_EQ(parent->notes.size(), 1u) << c.name;
    EXPECT_EQ(parent->notes[0].sender, control) << c.name;
    EXPECT_EQ(parent->notes[0].id, c.expected_id) << c.name;
    EXPECT_EQ(parent->notes[0].lParam, reinterpret_cast<LPARAM>(control)) << c.name;
    EXPECT_EQ(parent->notes[0].host_commands_before, 0u) << c.name;
    EXPECT_EQ(host.commands, (std::vector<int>{c.expected_id})) << c.name;
  }
}

TEST_F(ControlsTest, LabelTextFromAnotherThread) {
  auto* label = Make<UILabel>(kUILabel, "L", 0, RECT{0, 0, 100, 20});
  EXPECT_TRUE(label->IgnoresDragging());
  std::thread worker([label] {
    for (int i = 0; i < 200; ++i) label->SetText(i % 2 ? L"正在安装" : L"x");
  });
  for (int i = 0; i < 50; ++i) {
    uitest::Pump();
    UpdateWindow(host_.GetHwnd());
  }
  worker.join();
  EXPECT_EQ(label->GetText(), L"正在安装");
  label->SetText(nullptr);
  EXPECT_EQ(label->GetText(), L"");
}

TEST(Progress, HalfwayFillsHalfTheWidth) {
  HostWindow host;
  ASSERT_TRUE(uitest::CreateLayeredHost(&host, 200, 40));
  auto green = uitest::SolidBitmap(4, 4, RGB(0, 255, 0));
  uitest::FakeResource res;
  res.SetStyle("P/frgnd", uitest::SolidStyle(green.get()));
  res.SetRect("P/size", RECT{0, 0, 200, 40});
  auto* bar = static_cast<UIProgress*>(CreateSkinControl(kUIProgress, &res, &host, "P", nullptr));
  ShowWindow(host.GetHwnd(), SW_SHOWNOACTIVATE);
  uitest::Pump();
  bar->ResetRange();
  bar->SetPos(50);
  auto px = [&host](int x) {
    return uitest::PixelAt(host.BackBufferBits(), host.BackBufferStride(), 40, x, 20);
  };
  EXPECT_EQ(px(99), 0xFF00FF00u);
  EXPECT_EQ(px(100), 0u);
  bar->SetPos(150);  // past the maximum: cut off at the edge
  EXPECT_EQ(px(199), 0xFF00FF00u);
}

class ScrollBoxTest : public ControlsTest {
 protected:
  UIEditBox* MakeBox() {
    SkinStyle track;
    track.bg_width = 10;  // the bar's width comes from the track image's source width
    res_.SetStyle("W/E/ScrollBar/trackbar", track);
    auto* box = Make<UIEditBox>(kUIEditBox, "E", 9, RECT{0, 0, 200, 100});
    box->SetScrollEnabled(true);
    return box;
  }
  void Wheel(int notches_toward_user) {
    POINT p = {50, 50};
    ClientToScreen(host_.GetHwnd(), &p);
    const short delta = static_cast<short>(notches_toward_user > 0 ? -120 : 120);
    SendMessageW(host_.GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(p.x, p.y));
  }
};

TEST_F(ScrollBoxTest, WheelStepIsAnEighthOfThePage) {
  UIEditBox* box = MakeBox();
  std::wstring text;
  for (int i = 0; i < 30; ++i) text += L"line\n";
  box->SetText(text.c_str());
  ASSERT_GT(box->GetScrollBar()->GetMax(), 200);
  EXPECT_EQ(box->GetScrollBar()->GetPage(), 100);
  EXPECT_EQ(box->GetScrollBar()->GetRect().left, 190);
  Send(WM_MOUSEMOVE, 50, 50);
  Wheel(1);
  EXPECT_EQ(box->GetScrollOffset(), 12);
  Wheel(1);
  EXPECT_EQ(box->GetScrollOffset(), 24);
  Wheel(-1);
  EXPECT_EQ(box->GetScrollOffset(), 12);
  Wheel(-1);
  Wheel(-1);
  EXPECT_EQ(box->GetScrollOffset(), 0);  // stops at the top
}

TEST_F(ScrollBoxTest, ShortTextDoesNotScroll) {
  UIEditBox* box = MakeBox();
  box->SetText(L"one line");
  Send(WM_MOUSEMOVE, 50, 50);
  Wheel(1);
  EXPECT_EQ(box->GetScrollOffset(), 0);
}

TEST_F(ScrollBoxTest, ThumbDragStopsFollowingFarToTheSide) {
  UIEditBox* box = MakeBox();
  std::wstring text;
  for (int i = 0; i < 30; ++i) text += L"line\n";
  box->SetText(text.c_str());
  UIScrollBar* bar = box->GetScrollBar();
  const int start = bar->GetThumbRect().top;
  bar->DragTo(POINT{-97, 30});  // 97 pixels left of the bar: ignored
  EXPECT_EQ(bar->GetThumbRect().top, start);
  EXPECT_EQ(box->GetScrollOffset(), 0);
  bar->DragTo(POINT{-96, 30});  // 96 pixels: the thumb follows the 30-pixel move
  EXPECT_EQ(bar->GetThumbRect().top, start + 30);
  EXPECT_GT(box->GetScrollOffset(), 0);  // the box took the track notification
}

}  // namespace
