#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/window.h"
#include "ui_test_support.h"

namespace {

std::vector<std::string> g_events;

class Probe : public CHWindow {
 public:
  explicit Probe(std::string name, bool consume = false)
      : name_(std::move(name)), consume_(consume) {}
  LRESULT OnNcCreate(WPARAM w, LPARAM l) override {
    g_events.push_back(name_ + " nccreate");
    return CHWindow::OnNcCreate(w, l);
  }
  LRESULT OnCreate(WPARAM w, LPARAM l) override {
    g_events.push_back(name_ + " create");
    return CHWindow::OnCreate(w, l);
  }
  void OnResized() override { g_events.push_back(name_ + " resized"); }
  LRESULT OnChar(WPARAM w, LPARAM l) override {
    g_events.push_back(name_ + " char");
    return CHWindow::OnChar(w, l);
  }
  bool PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) g_events.push_back(name_ + " pretranslate");
    return consume_;
  }

 private:
  std::string name_;
  bool consume_;
};

TEST(CHWindow, CreateBindsDuringCreationAndReportsResizesOnly) {
  uitest::EnsureWindowClass();
  g_events.clear();
  Probe w("w");
  ASSERT_TRUE(w.Create(nullptr, L"w", WS_POPUP, 0, 10, 10, 100, 80, nullptr));
  EXPECT_EQ(g_events, (std::vector<std::string>{"w nccreate", "w create"}));
  EXPECT_EQ(CHWindow::FromHandle(w.GetHwnd()), &w);
  EXPECT_FALSE(w.Attach(w.GetHwnd()));  // already bound
  g_events.clear();
  SetWindowPos(w.GetHwnd(), nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(g_events.empty());
  w.Resize(120, 90);
  EXPECT_EQ(g_events, (std::vector<std::string>{"w resized"}));
  RECT r;
  GetWindowRect(w.GetHwnd(), &r);
  EXPECT_EQ(r.left, 30);  // Resize keeps the position
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_TRUE(w.ModifyStyleEx(0, WS_EX_TOOLWINDOW));
  EXPECT_FALSE(w.ModifyStyleEx(0, WS_EX_TOOLWINDOW));  // nothing to change
  HWND h = w.GetHwnd();
  DestroyWindow(h);  // the object survives, unbound
  EXPECT_EQ(w.GetHwnd(), nullptr);
}

TEST(CHWindow, AttachedEditKeepsItsOwnBehaviourAndDetachRestoresIt) {
  uitest::EnsureWindowClass();
  Probe parent("parent");
  ASSERT_TRUE(parent.Create(nullptr, L"p", WS_POPUP, 0, 0, 0, 200, 100, nullptr));
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20,
                              parent.GetHwnd(), nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  auto child = std::make_unique<Probe>("edit");
  ASSERT_TRUE(child->Attach(edit));
  SetWindowTextW(edit, L"abc");  // unhandled: reaches the edit control's own procedure
  wchar_t text[8] = {};
  GetWindowTextW(edit, text, 8);
  EXPECT_STREQ(text, L"abc");
  g_events.clear();
  SendMessageW(edit, WM_CHAR, 'x', 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"edit char"}));
  EXPECT_EQ(child->Detach(), edit);
  g_events.clear();
  SendMessageW(edit, WM_CHAR, 'y', 1);
  EXPECT_TRUE(g_events.empty());
  GetWindowTextW(edit, text, 8);
  EXPECT_STREQ(text, L"xyabc");  // both characters reached the edit (caret at the start)
}

class LoopApp : public CHApp {
 public:
  bool InitInstance() override { return true; }
  bool ExitInstance() override {
    g_events.push_back("exit");
    return true;
  }
  CHWindow* GetMainWnd() override { return nullptr; }
};

TEST(CHApp, MessageLoopOffersMessagesUpTheParents) {
  uitest::EnsureWindowClass();
  Probe top("top", /*consume=*/true);
  ASSERT_TRUE(top.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100, nullptr));
  Probe middle("middle");
  ASSERT_TRUE(middle.Create(top.GetHwnd(), L"m", WS_CHILD, 0, 0, 0, 200, 100, nullptr));
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 100, 20, middle.GetHwnd(),
                              nullptr, nullptr, nullptr);
  Probe leaf("leaf");
  ASSERT_TRUE(leaf.Attach(edit));
  g_events.clear();
  PostMessageW(edit, WM_KEYDOWN, 'A', 1);
  PostQuitMessage(7);
  LoopApp app;  // the test app of the support header is replaced for this run
  EXPECT_EQ(app.Run(), 7);
  EXPECT_EQ(g_events, (std::vector<std::string>{"leaf pretranslate", "middle pretranslate",
                                                "top pretranslate", "exit"}));
  // Consumed by the top window: never translated into WM_CHAR for the edit.
}

}  // namespace
