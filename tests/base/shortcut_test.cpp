// The shortcut plans: which links exist after install and uninstall, per option and
// Windows version.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/file_util.h"
#include "base/shell_folders.h"
#include "base/shortcut.h"

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = GetTempFolder() + L"gc_shortcut_test";
    menu_ = GetAllUsersProgramsFolder() + L"\\gc_shortcut_test";
    CreateFolderTree(folder_ + L"\\bin");
    WriteWholeFile(folder_ + L"\\bin\\app.exe", "MZ");
    CreateFolderTree(GetQuickLaunchFolder());
    Clean();
  }
  void TearDown() override {
    Clean();
    DeleteFolderTree(folder_);
  }
  void Clean() {
    for (const wchar_t* t : {L"GcTestA", L"GcTestB"}) {
      DeleteDesktopShortcuts(t);
      DeleteQuickLaunchShortcut(t);
    }
    DeleteFolderTree(menu_);
  }
  std::wstring Desktop(const wchar_t* t, bool all) { return GetDesktopFolder(all) + L"\\" + t + L".lnk"; }
  std::wstring Quick(const wchar_t* t) { return GetQuickLaunchFolder() + L"\\" + t + L".lnk"; }
  std::wstring Menu(const wchar_t* t) { return menu_ + L"\\" + t + L".lnk"; }

  std::wstring folder_;
  std::wstring menu_;  // the plans' start-menu folder
};

JValue Config() {
  JValue v;
  ParseJson("{\"desktop\":[{\"file\":\"bin/app.exe\",\"name\":\"GcTestA\"},{\"file\":\"missing.exe\",\"name\":\"GcTestB\"},"
            "{\"file\":\"bin/app.exe\",\"name\":\"\"}],\"taskbar\":[{\"file\":\"bin/app.exe\",\"name\":\"GcTestA\"}]}",
            v);
  return v;
}

TEST_F(ShortcutTest, InstallPlanThenRemovePlan) {
  std::vector<std::wstring> tips;
  int desktop_shown = 0, desktop_done = 0;
  gc::ShortcutHooks hooks;
  hooks.set_tip = [&](const std::wstring& t) { tips.push_back(t); };
  hooks.desktop_tip_shown = [&] { ++desktop_shown; };
  hooks.desktop_step_done = [&] { ++desktop_done; };
  hooks.windows10 = false;
  CreateInstallShortcuts(folder_, Config(), menu_, true, true, true, hooks);
  EXPECT_EQ(tips, (std::vector<std::wstring>{L"正在创建桌面快捷方式...", L"正在创建任务栏快捷方式...",
                                             L"正在创建开始菜单快捷方式..."}));
  EXPECT_EQ(desktop_shown, 1);
  EXPECT_EQ(desktop_done, 1);
  EXPECT_TRUE(Exists(Desktop(L"GcTestA", true)));
  EXPECT_FALSE(Exists(Desktop(L"GcTestB", true))) << "missing target: no desktop link";
  EXPECT_TRUE(Exists(Menu(L"GcTestB"))) << "but a start-menu link";
  EXPECT_TRUE(Exists(Menu(L"GcTestA")));
  EXPECT_FALSE(Exists(Menu(L""))) << "an untitled entry makes nothing";
  EXPECT_TRUE(Exists(Quick(L"GcTestA")));

  // A link the user made on the own desktop goes too.
  ASSERT_TRUE(CreateShortcut(folder_ + L"\\bin\\app.exe", Desktop(L"GcTestA", false)));
  tips.clear();
  RemoveInstallShortcuts(Config(), menu_, hooks);
  EXPECT_EQ(tips, std::vector<std::wstring>{L"正在删除快捷方式..."});
  EXPECT_FALSE(Exists(Desktop(L"GcTestA", true)));
  EXPECT_FALSE(Exists(Desktop(L"GcTestA", false)));
  EXPECT_FALSE(Exists(Quick(L"GcTestA")));
  EXPECT_FALSE(Exists(menu_));
}

TEST_F(ShortcutTest, Windows10AndOptionsOff) {
  int desktop_shown = 0, desktop_done = 0;
  gc::ShortcutHooks hooks;
  hooks.desktop_tip_shown = [&] { ++desktop_shown; };
  hooks.desktop_step_done = [&] { ++desktop_done; };
  hooks.windows10 = true;
  CreateInstallShortcuts(folder_, Config(), menu_, false, true, false, hooks);
  EXPECT_EQ(desktop_shown, 0);
  EXPECT_EQ(desktop_done, 1) << "the step after the desktop still reports";
  EXPECT_FALSE(Exists(Quick(L"GcTestA"))) << "no Quick Launch link on Windows 10";
  EXPECT_FALSE(Exists(Desktop(L"GcTestA", true)));
  EXPECT_FALSE(Exists(menu_));
}

TEST(ShortcutTarget, SlashesBecomeBackslashesAndMissingTargetsFail) {
  EXPECT_EQ(gc::ShortcutTarget(L"C:\\G", "bin/sub/app.exe"), L"C:\\G\\bin\\sub\\app.exe");
  EXPECT_FALSE(CreateShortcut(L"C:\\gc_no_such_target.exe", GetTempFolder() + L"gc_never.lnk"));
  EXPECT_FALSE(Exists(GetTempFolder() + L"gc_never.lnk"));
}

}  // namespace
