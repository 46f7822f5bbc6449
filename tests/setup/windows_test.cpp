// The setup program's windows, built from the compiled-in skin pack and driven with real
// window messages: layouts, the commands they react to, the progress messages, the
// result windows and the feedback form.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "base/registry.h"
#include "setup/install_fail_wnd.h"
#include "setup/main_wnd.h"
#include "setup/process_wnd.h"
#include "setup/uninstall_wnd.h"
#include "setup/x_edit.h"
#include "tests/ui/ui_test_support.h"
#include "ui/button.h"
#include "ui/check_box.h"
#include "ui/label.h"
#include "ui/progress.h"

namespace {

// Every test drives hidden windows through their handles and then reads the controls and window
// state back. The fixture's MakeMain fills in the settings, loads the skin pack, creates the main
// window and builds its layout, in that order. The progress, failure and finished windows are
// reached from the main window through getters, so one call sets up the whole family. Messages are
// mostly sent, not posted, so results can be checked on the next line; the queue is pumped where
// something may still be waiting. The quit code is process-wide state, drained around each test
// and read back where a window may end the program.
constexpr wchar_t kEmulatorKey[] = L"SOFTWARE\\Corvale\\PintoraAVM";

// Outer size, taken as the difference of screen coordinates, so it does not depend on where the
// window stands.
SIZE WindowSize(HWND hwnd) {
  RECT r = {};
  ::GetWindowRect(hwnd, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// SendMessageW returns only after the window has handled the command, so callers need no pump. The
// zero lParam means that no child control is named as sender.
void Command(HWND hwnd, int id) { ::SendMessageW(hwnd, WM_COMMAND, static_cast<WPARAM>(id), 0); }

void ClickCentre(HWND host, UIObject* control) {
  const RECT& r = control->GetRect();
  uitest::Click(host, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class SetupWindowsTest : public ::testing::Test {
 protected:
  // A quit request left by an earlier test would be taken for this test's own, so it is discarded
  // before and after.
  void SetUp() override {
    uitest::EnsureWindowClass();
    uitest::TakeQuitCode();
  }
  void TearDown() override { uitest::TakeQuitCode(); }

  // A main window as start-up would build it, without the start-up's process decisions.
  std::unique_ptr<CHMainWnd> MakeMain(int mode, const std::wstring& base_folder = L"", bool update = false) {
    auto main = std::make_unique<CHMainWnd>(false);
    // The settings have to be in place before BuildLayout: mode 1 gives the install window and
    // mode 0 the uninstall window.
    main->GetSettings().mode = mode;
    main->GetSettings().base_folder = base_folder;
    main->GetSettings().update = update;
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning a pointer cannot do.
    EXPECT_TRUE(main->GetResource().LoadFromResource(::GetModuleHandleW(nullptr), L"UIR", 129));
    // The window is created with no size; the sizes the tests measure are in place only after the
    // layout was built.
    EXPECT_TRUE(main->Create(nullptr, L"Nexsetup", 0x820A0000, 0x00050000, 0, 0, 0, 0, nullptr));
    main->BuildLayout();
    main->EnableLayered();
    return main;
  }
};

TEST_F(SetupWindowsTest, InstallLayoutOffersFolderAndTogglesOptions) {
  auto main = MakeMain(1, L"E:\\Apps");
  HWND hwnd = main->GetHwnd();
  ASSERT_NE(main->GetPathBox(), nullptr);
  // The product's two folder levels are appended to the configured base: E:\Apps becomes
  // E:\Apps\ZBgame\zembraGC.
  EXPECT_EQ(main->GetPathBox()->GetText(), L"E:\\Apps\\ZBgame\\zembraGC");
  EXPECT_EQ(main->GetInstallButton()->GetText(), L"立即安装");
  EXPECT_EQ(main->GetOptionButton()->GetText(), L"自定义安装 ▼");
  EXPECT_FALSE(main->GetPathBox()->IsVisible());
  EXPECT_EQ(WindowSize(hwnd).cx, 610);
  EXPECT_EQ(WindowSize(hwnd).cy, 430);

  // Command 1009 is a toggle: the first one shows the path box and adds 200 pixels (430 to 630),
  // the second takes both back.
  Command(hwnd, 1009);
  EXPECT_TRUE(main->GetPathBox()->IsVisible());
  EXPECT_EQ(WindowSize(hwnd).cy, 630);
  EXPECT_EQ(main->GetOptionButton()->GetText(), L"自定义安装 ▲");
  Command(hwnd, 1009);
  EXPECT_FALSE(main->GetPathBox()->IsVisible());
  EXPECT_EQ(WindowSize(hwnd).cy, 430);

  // The agreement box's own click notifies the window: the install button follows it.
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  uitest::Pump();
  ClickCentre(hwnd, main->GetAgreeBox());
  EXPECT_FALSE(main->GetAgreeBox()->GetCheck());
  EXPECT_FALSE(main->GetInstallButton()->IsEnabled());
  ClickCentre(hwnd, main->GetAgreeBox());
  EXPECT_TRUE(main->GetAgreeBox()->GetCheck());
  EXPECT_TRUE(main->GetInstallButton()->IsEnabled());

  // The progress window is built with it and returns to it after a failure.
  CHProcessWnd& process = main->GetProcessWnd();
  EXPECT_NE(process.GetHwnd(), nullptr);
  // Windows destroys owned windows together with their owner, so destroying the main window below
  // also ends this one.
  EXPECT_EQ(::GetWindow(process.GetHwnd(), GW_OWNER), hwnd);
  EXPECT_EQ(process.mode, 1);
  EXPECT_FALSE(::IsWindowVisible(process.GetHwnd()));
  ::DestroyWindow(hwnd);
}

TEST(InstallFolderTest, TypedSlashesBecomeBackslashes) {
  // A "/" left in the folder would split the launch command there.
  EXPECT_EQ(gc::NormalizedInstallFolder(L"D:/Games/ZBgame"), L"D:\\Games\\ZBgame");
  EXPECT_EQ(gc::NormalizedInstallFolder(L"C:\\Program Files\\x"), L"C:\\Program Files\\x");
}

TEST_F(SetupWindowsTest, UpdateHidesCustomInstall) {
  auto main = MakeMain(1, L"E:\\Apps", true);
  EXPECT_FALSE(main->GetOptionButton()->IsVisible());
  EXPECT_EQ(main->GetInstallButton()->GetText(), L"立即升级");
  ::DestroyWindow(main->GetHwnd());
}

TEST_F(SetupWindowsTest, UninstallOptionsFollowEmulatorChannel) {
  RegistryKey key;
  DWORD saved = 0;
  // False when either the key or the value is missing; both cases are restored by deleting the
  // value at the end.
  const bool had = key.Open(HKEY_CURRENT_USER, kEmulatorKey, KEY_READ) == ERROR_SUCCESS &&
                   key.ReadDword(L"Channel", &saved) == ERROR_SUCCESS;
  struct Case {
    const char* name;
    DWORD channel;  // 0: no value
    bool checked;
  } cases[] = {{"no emulator registration", 0, false}, {"ordinary channel", 30010, false},
               {"channel that removes game data", 28012, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HKEY raw = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kEmulatorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    // Channel 0 removes only the value; the key itself exists in every case.
    if (c.channel) ::RegSetValueExW(raw, L"Channel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.channel), 4);
    else ::RegDeleteValueW(raw, L"Channel");
    ::RegCloseKey(raw);

    // The registry is written first because the boxes are checked straight after the build, with
    // no command sent in between.
    auto main = MakeMain(0);
    HWND hwnd = main->GetHwnd();
    CHProcessWnd& process = main->GetProcessWnd();
    EXPECT_EQ(WindowSize(hwnd).cx, 656);
    EXPECT_EQ(WindowSize(hwnd).cy, 304);
    EXPECT_EQ(main->GetEmulatorBox()->GetCheck(), c.checked);
    EXPECT_EQ(main->GetGameDataBox()->GetCheck(), c.checked);
    EXPECT_EQ(main->GetGameDataBox()->IsEnabled(), c.checked);
    // The progress window holds its own copies of the two choices, which must match the boxes from
    // the start, before any click.
    EXPECT_EQ(process.uninstall_emulator, c.checked);
    EXPECT_EQ(process.delete_game_data, c.checked);

    // The game-data option can only go with the emulator's.
    main->GetEmulatorBox()->SetCheck(true);
    Command(hwnd, 1003);
    EXPECT_TRUE(main->GetGameDataBox()->IsEnabled());
    EXPECT_TRUE(process.uninstall_emulator);
    main->GetGameDataBox()->SetCheck(true);
    Command(hwnd, 1002);
    EXPECT_TRUE(process.delete_game_data);
    // Both options are on at this point, so clearing the emulator's box has to clear, disable and
    // switch off the game-data option as well.
    main->GetEmulatorBox()->SetCheck(false);
    Command(hwnd, 1003);
    EXPECT_FALSE(main->GetGameDataBox()->GetCheck());
    EXPECT_FALSE(main->GetGameDataBox()->IsEnabled());
    EXPECT_FALSE(process.uninstall_emulator);
    EXPECT_FALSE(process.delete_game_data);
    ::DestroyWindow(hwnd);
  }
  HKEY raw = nullptr;
  ::RegCreateKeyExW(HKEY_CURRENT_USER, kEmulatorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr);
  // The loop leaves the last case's 28012 in the user's real key, so the earlier value is put back
  // or the value removed.
  if (had) ::RegSetValueExW(raw, L"Channel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved), 4);
  else ::RegDeleteValueW(raw, L"Channel");
  ::RegCloseKey(raw);
}

TEST_F(SetupWindowsTest, ProgressMessagesAndFailures) {
  auto main = MakeMain(1, L"E:\\Apps");
  CHProcessWnd& process = main->GetProcessWnd();
  HWND hwnd = process.GetHwnd();
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);

  ::SendMessageW(hwnd, SETUP_MSG_PROGRESS, 1, 55);
  // wParam 1 marks a progress report and lParam carries the percentage.
  EXPECT_EQ(process.GetProgressBar()->GetPos(), 55);
  EXPECT_EQ(process.GetPercentLabel()->GetText(), L"55%");
  ::SendMessageW(hwnd, SETUP_MSG_PROGRESS, 0, 80);  // not a progress report
  EXPECT_EQ(process.GetProgressBar()->GetPos(), 55);

  struct Case {
    int code;
    const wchar_t* text;
    const wchar_t* button;
  } cases[] = {{5, L"安装包内容不正确, 请重新下载", L"重新下载"},
               {8, L"解压失败, 请清理磁盘后重新安装", L"重新安装"},
               {42, L"", L"重新安装"}};  // a code without a text
  // One failure window serves all cases, so code 42 also shows that the text left by code 8 is
  // cleared.
  CInstallFailWnd& fail = process.GetFailWnd();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ::SendMessageW(hwnd, SETUP_MSG_FAILED, 1, c.code);
    uitest::Pump();
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    EXPECT_TRUE(::IsWindowVisible(fail.GetHwnd()));
    EXPECT_EQ(fail.GetErrorCode(), c.code);
    EXPECT_EQ(fail.GetErrorLabel()->GetText(), c.text);
    EXPECT_EQ(fail.GetRetryButton()->GetText(), c.button);
    // The first case starts from the 55 set above, which shows that a failure resets the bar for
    // the next attempt.
    EXPECT_EQ(process.GetProgressBar()->GetPos(), 0);
    EXPECT_EQ(process.GetPercentLabel()->GetText(), L"0%");
    // Hidden again so that the next case's visibility check can only pass if the message shows the
    // window anew.
    fail.ShowWnd(false);
  }

  // "重新安装" brings the options window back, collapsed.
  Command(hwnd, 1009);
  // The command went to the progress window, yet the main window is the one that grows. Without
  // this expanded state, the return to 430 below would prove nothing.
  ASSERT_EQ(WindowSize(main->GetHwnd()).cy, 630);
  fail.ShowWnd(true);
  Command(fail.GetHwnd(), 4561);
  EXPECT_FALSE(::IsWindowVisible(fail.GetHwnd()));
  EXPECT_TRUE(::IsWindowVisible(main->GetHwnd()));
  EXPECT_EQ(WindowSize(main->GetHwnd()).cy, 430);
  EXPECT_FALSE(main->GetPathBox()->IsVisible());
  // -1 means that no quit was requested: a retry keeps the program running.
  EXPECT_EQ(uitest::TakeQuitCode(), -1);
  // The same with the keyboard: the window comes up with 重新安装 focused, Enter presses it.
  main->ShowWnd(false);
  fail.ShowWnd(true);
  EXPECT_EQ(fail.GetFocusElement(), fail.GetRetryButton());
  ::SendMessageW(fail.GetHwnd(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_FALSE(::IsWindowVisible(fail.GetHwnd()));
  EXPECT_TRUE(::IsWindowVisible(main->GetHwnd()));
  EXPECT_EQ(main->GetFocusElement(), main->GetInstallButton());

  // Quiet mode shows nothing and keeps the code for the exit.
  process.quiet = true;
  process.PostFailed(7);
  // Runs whatever the failure left in the queue, so a window shown late would be caught by the
  // next check.
  uitest::Pump();
  EXPECT_FALSE(::IsWindowVisible(fail.GetHwnd()));
  EXPECT_EQ(process.GetFailedCode(), 7);
  ::DestroyWindow(main->GetHwnd());
}

TEST_F(SetupWindowsTest, FailureWindowLeavesWithCodeOne) {
  enum Way { kCloseButton, kAltF4, kEscape };
  struct Case {
    const char* name;
    Way way;
  } cases[] = {{"close button", kCloseButton}, {"Alt+F4", kAltF4}, {"Esc", kEscape}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto main = MakeMain(1, L"E:\\Apps");
    CInstallFailWnd& fail = main->GetProcessWnd().GetFailWnd();
    HWND hwnd = fail.GetHwnd();
    fail.SetError(8, L"x");
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    uitest::Pump();
    if (c.way == kAltF4) {
      ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
    } else if (c.way == kEscape) {
      // The close button's click, posted as a system command, runs in TakeQuitCode.
      ::SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    } else {
      ASSERT_NE(fail.GetCloseButton(), nullptr);
      ClickCentre(hwnd, fail.GetCloseButton());
    }
    // This must come before the visibility check: for Esc, the close happens only while this call
    // works through the queue.
    EXPECT_EQ(uitest::TakeQuitCode(), 1);
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    ::DestroyWindow(main->GetHwnd());
  }
}

TEST_F(SetupWindowsTest, RetryWithoutOwnerDoesNothing) {
  CInstallFailWnd fail;
  UIResource resource;
  ASSERT_TRUE(resource.LoadFromResource(::GetModuleHandleW(nullptr), L"UIR", 129));
  ASSERT_TRUE(fail.Create(nullptr, L"", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
  // Loaded with a null last argument and no main window around, so the retry command has nothing
  // to return to: the window stays up and no quit is requested.
  fail.LoadSkin(&resource, "InstallFailWnd", nullptr);
  fail.SetError(8, L"x");
  ::ShowWindow(fail.GetHwnd(), SW_SHOWNOACTIVATE);
  Command(fail.GetHwnd(), 4561);
  EXPECT_TRUE(::IsWindowVisible(fail.GetHwnd()));
  EXPECT_EQ(uitest::TakeQuitCode(), -1);
  ::DestroyWindow(fail.GetHwnd());
}

TEST_F(SetupWindowsTest, FeedbackFormFollowsFinishedWindowAndReadsAnswers) {
  auto main = MakeMain(0);
  CUninstallWnd& finished = main->GetProcessWnd().GetUninstallWnd();
  CPopWnd* form = finished.GetForm();
  ASSERT_NE(form, nullptr);
  HWND hwnd = finished.GetHwnd();
  EXPECT_EQ(WindowSize(hwnd).cx, 656);
  EXPECT_EQ(WindowSize(hwnd).cy, 460);
  EXPECT_FALSE(::IsWindowVisible(form->GetHwnd()));

  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  uitest::Pump();
  EXPECT_TRUE(::IsWindowVisible(form->GetHwnd()));
  ::SetWindowPos(hwnd, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  ::GetWindowRect(form->GetHwnd(), &r);
  // The form sits 7 pixels right of and 160 below the finished window's corner: 100 + 7 and 50 +
  // 160. Its width of 642 leaves the same 7 pixels on the right of 656.
  EXPECT_EQ(r.left, 107);
  EXPECT_EQ(r.top, 210);
  EXPECT_EQ(r.right - r.left, 642);
  EXPECT_EQ(r.bottom - r.top, 240);

  // Nothing ticked or typed: nothing to send.
  std::vector<int> reasons;
  std::vector<std::wstring> texts;
  form->ReadAnswers(&reasons, &texts);
  EXPECT_TRUE(reasons.empty());
  EXPECT_TRUE(texts.empty());

  // Reasons 2 and 5 ticked by clicking them, text only in the last box.
  ClickCentre(form->GetHwnd(), form->GetReasonBox(1));
  ClickCentre(form->GetHwnd(), form->GetReasonBox(4));
  ASSERT_NE(form->GetTextBox(4), nullptr);
  form->GetTextBox(4)->SetText(L"starts too slowly");
  form->ReadAnswers(&reasons, &texts);
  EXPECT_EQ(reasons, (std::vector<int>{2, 5}));
  // Empty boxes add no entry, so the list does not tell which box a text came from.
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"starts too slowly"}));
  // Not every reason has a text box; callers must expect null for some indexes.
  EXPECT_EQ(form->GetTextBox(2), nullptr);

  // A close request sent to the form only hides it; the finished window still uses it.
  ::SendMessageW(form->GetHwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(form->GetHwnd()));
  EXPECT_FALSE(::IsWindowVisible(form->GetHwnd()));

  ::ShowWindow(hwnd, SW_HIDE);
  EXPECT_FALSE(::IsWindowVisible(form->GetHwnd()));
  ::DestroyWindow(main->GetHwnd());
}

}  // namespace
