// gcgallery: opens one window node of a skin pack (the compiled-in one, or a
// pack file) with its frame and controls, the way the setup program builds it,
// so the skin can be looked at and photographed.
//
//   gcgallery.exe [--pack file.uir] [--at X Y] [--list] VIEW
//
// VIEW is a window node ("MainWindow", "FloatWnd", ...) or one of the setup
// program's states listed by --list ("MainWindowExpanded", ...). A node the
// table does not know is shown with one control per member, its kind guessed
// from its keys.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "ui/app.h"
#include "ui/button.h"
#include "ui/check_box.h"
#include "ui/edit_box.h"
#include "ui/frame_window.h"
#include "ui/label.h"
#include "ui/progress.h"
#include "ui/resource.h"

namespace {

// Bits that GalleryWindow::OnCreate tests one by one, so they can be combined: a checked option
// that is also hidden carries 1 | 2 = 3.
enum Flags { kChecked = 1, kHidden = 2, kDisabled = 4, kProgress = 8 };

// One control of a view. The flags must fit the kind, because OnCreate casts without a check:
// kChecked belongs on a kUICheckBox entry and kProgress on a kUIProgress entry.
struct ControlSpec {
  // Looked up from the root of the pack, not from the view's node, so a view can borrow a control
  // from another node, as InstallSuccessWnd does with "MainWindow/InStall".
  const char* path;
  int kind;
  // Null makes OnCreate skip SetText for this control.
  const wchar_t* text;
  int flags;
};

// One window to show. The view name is what the command line is matched against, while the node is
// what the skin is loaded from, so two views can share a node: "MainWindow" and
// "MainWindowExpanded" differ only in height (430 and 630) and in their controls.
struct ViewLayout {
  const char* view;
  const char* node;
  int width, height;
  std::vector<ControlSpec> controls;
  const char* companion;  // a second view glued to this one (the feedback form)
};

// Returns the table of known views, built on the first call and shared by reference afterwards.
// Its names, paths and texts are pointers to string literals, so copying a ViewLayout out of it
// leaves them valid.
const std::vector<ViewLayout>& Views() {
  static const std::vector<ControlSpec> kInstallTop = {
      {"MainWindow/title", kUILabel, L"Sorvu手游模拟器", 0},
      {"MainWindow/logo", kUIPane, nullptr, 0},
      {"MainWindow/InStall", kUIButton, L"立即安装", 0},
      {"MainWindow/CheckBoxAgree", kUICheckBox, L"我同意用户协议", kChecked},
      {"MainWindow/LisenceButton", kUIButton, L"《用户协议》", 0},
  };
  static const std::vector<ControlSpec> kInstallOptions = {
      {"MainWindow/CheckBoxDesktop", kUICheckBox, L"建立桌面快捷方式", kChecked},
      {"MainWindow/CheckBoxTaskbar", kUICheckBox, L"建立任务栏快捷方式", kChecked},
      {"MainWindow/CheckBoxStartMenu", kUICheckBox, L"建立开始菜单快捷方式", kChecked},
      {"MainWindow/EditBoxPath", kUIEditBox, L"C:\\Program Files (x86)\\ZBgame\\zembraGC", 0},
      {"MainWindow/ButtonBrowser", kUIButton, L"更换目录", 0},
      {"MainWindow/LabelPath", kUILabel, L"安装路径:", 0},
      {"MainWindow/LabelCheck", kUILabel, L"安装选项:", 0},
  };
  static std::vector<ViewLayout> views;
  // A filled table means an earlier call has built it.
  if (!views.empty()) return views;
  std::vector<ControlSpec> collapsed = kInstallTop;
  collapsed.push_back({"MainWindow/ButtonOption", kUIButton, L"自定义安装 ▼", 0});
  // Takes each entry by value: the hidden bit must stay out of kInstallOptions, which the expanded
  // view uses again below with the options visible.
  for (ControlSpec c : kInstallOptions) {
    c.flags |= kHidden;
    collapsed.push_back(c);
  }
  std::vector<ControlSpec> expanded = kInstallTop;
  expanded.push_back({"MainWindow/ButtonOption", kUIButton, L"自定义安装 ▲", 0});
  expanded.insert(expanded.end(), kInstallOptions.begin(), kInstallOptions.end());
  views = {
      {"MainWindow", "MainWindow", 610, 430, collapsed, nullptr},
      {"MainWindowExpanded", "MainWindow", 610, 630, expanded, nullptr},
      {"UninstallWindow", "UninstallWindow", 656, 304,
       {{"UninstallWindow/Label2", kUILabel, L"卸载", 0},
        {"UninstallWindow/Panel1", kUIPane, nullptr, 0},
        {"UninstallWindow/ButtonOK", kUIButton, nullptr, 0},
        {"UninstallWindow/ButtonCancel", kUIButton, nullptr, 0},
        {"MainWindow/CheckBoxUninstallMnq", kUICheckBox, L"卸载模拟器", 0},
        {"MainWindow/CheckBoxDeleteVMDK", kUICheckBox, L"同时删除游戏数据", kDisabled}},
       nullptr},
      {"InstallProcessWnd", "InstallProcessWnd", 610, 430,
       {{"MainWindow/title", kUILabel, L"Sorvu手游模拟器", 0},
        {"InstallProcessWnd/hot", kUIPane, nullptr, 0},
        {"InstallProcessWnd/tip", kUILabel, L"正在解压文件...", 0},
        {"InstallProcessWnd/tipprocesswnd", kUILabel, L"55%", 0},
        {"InstallProcessWnd/setupprocess", kUIProgress, nullptr, kProgress}},
       nullptr},
      {"ProcessWindow", "ProcessWindow", 656, 304,
       {{"ProcessWindow/Label2", kUILabel, L"卸载", 0},
        {"ProcessWindow/Panel1", kUIPane, nullptr, 0},
        {"ProcessWindow/Label1", kUILabel, L"正在删除文件...", 0},
        {"ProcessWindow/Progress1", kUIProgress, nullptr, kProgress}},
       nullptr},
      {"InstallSuccessWnd", "InstallSuccessWnd", 610, 430,
       {{"MainWindow/title", kUILabel, L"Sorvu手游模拟器", 0},
        {"InstallSuccessWnd/logo", kUIPane, nullptr, 0},
        {"InstallSuccessWnd/L_logo", kUILabel, L"Sorvu手游模拟器安装成功", 0},
        {"InstallSuccessWnd/L_softtitle", kUILabel, L"推荐安装以下软件，让您的电脑更加流畅", kHidden},
        {"MainWindow/InStall", kUIButton, L"立即体验", 0}},
       nullptr},
      {"InstallFailWnd", "InstallFailWnd", 610, 430,
       {{"InstallFailWnd/errorlogo", kUIPane, nullptr, 0},
        {"MainWindow/title", kUILabel, L"Sorvu手游模拟器", 0},
        {"InstallFailWnd/L_error", kUILabel, L"安装失败!", 0},
        {"InstallFailWnd/L_errorinfo", kUILabel, L"磁盘空间不足，请清理磁盘或更换安装目录后重试。", 0},
        {"MainWindow/InStall", kUIButton, L"重新安装", 0}},
       nullptr},
      {"UninstalledWindow", "UninstalledWindow", 656, 460,
       {{"UninstalledWindow/Label2", kUILabel, L"卸载", 0},
        {"UninstalledWindow/Panel1", kUIPane, nullptr, 0},
        {"UninstalledWindow/Panel2", kUIPane, nullptr, 0},
        {"UninstalledWindow/ButtonOK", kUIButton, L"完成", 0},
        {"UninstalledWindow/LabelTKS", kUILabel, L"感谢您宝贵的建议", 0}},
       "FloatWnd"},
      {"FloatWnd", "FloatWnd", 642, 240,
       {{"FloatWnd/Check1", kUICheckBox, L"下载模拟器失败", 0},
        {"FloatWnd/Check2", kUICheckBox, L"启动游戏太慢", kChecked},
        {"FloatWnd/Check3", kUICheckBox, L"游戏闪退", 0},
        {"FloatWnd/Check4", kUICheckBox, L"运行多开游戏不流畅会卡", 0},
        {"FloatWnd/Check5", kUICheckBox, L"安装失败", 0},
        {"FloatWnd/Labeltag1", kUILabel, L"有些游戏在模拟器中不能玩：", 0},
        {"FloatWnd/Labeltag3", kUILabel, L"功能不全，没有我想要的功能：", 0},
        {"FloatWnd/Labeltag4", kUILabel, L"其它原因:", 0},
        {"FloatWnd/EditBox1", kUIEditBox, L"", 0},
        {"FloatWnd/EditBox3", kUIEditBox, L"", 0},
        {"FloatWnd/EditBox4", kUIEditBox, L"", 0}},
       nullptr},
  };
  return views;
}

// A guess for nodes the table does not know.
int GuessKind(const JValue& node) {
  // The order of the tests decides when a node has several keys: one with both "frgnd" and "bkgnd"
  // becomes a progress bar, and "size" counts only when none of the earlier keys is there. 0 means
  // no guess, and GenericView skips such a member.
  if (node.HasMember("text")) return kUILabel;
  if (node.HasMember("frgnd")) return kUIProgress;
  if (node.HasMember("bkgnd")) return node.HasMember("Text") ? kUIEditBox : kUIPane;
  if (node.HasMember("size")) return kUIButton;
  return 0;
}

// Builds a layout for a node outside the table, at a fixed 610 x 430 and without texts, flags or
// companion.
ViewLayout GenericView(IResource* resource, const char* node_name) {
  ViewLayout v{node_name, node_name, 610, 430, {}, nullptr};
  const JValue* node = resource->Find(node_name, nullptr);
  static std::vector<std::string> keep;  // paths must outlive the view
  // A node that is missing or is not an object leaves the control list empty, so just the bare
  // window is shown.
  if (const JValue::Object* members = node ? node->AsObject() : nullptr) {
    for (const auto& [name, child] : *members) {
      // These members describe the window itself and are read by UIFrameWindow::LoadSkin, so they
      // must not become controls as well.
      if (name == "Client" || name == "Frames" || name == "SysBtns") continue;
      int kind = GuessKind(child);
      if (!kind) continue;
      keep.push_back(std::string(node_name) + "/" + name);
      v.controls.push_back({nullptr, kind, nullptr, 0});
      v.controls.back().path = keep.back().c_str();
    }
  }
  return v;
}

// Shows one ViewLayout. It keeps its own copy of the layout but only borrows the resource, which
// has to outlive the window.
class GalleryWindow : public UIFrameWindow {
 public:
  GalleryWindow(IResource* resource, ViewLayout view, bool quit_on_destroy)
      : resource_(resource), view_(std::move(view)), quit_on_destroy_(quit_on_destroy) {}

  // Turns the layout into a window: base class set-up first, then size and layering, then the
  // frame skin, and last the controls with their texts and states.
  LRESULT OnCreate(WPARAM wParam, LPARAM lParam) override {
    UIFrameWindow::OnCreate(wParam, lParam);
    // InitInstance creates the window with zero width and height, so this gives it its real size.
    Resize(view_.width, view_.height);
    EnableLayered();
    LoadSkin(resource_, view_.node, nullptr);
    for (const ControlSpec& c : view_.controls) {
      UIObject* control = CreateSkinControl(c.kind, resource_, this, c.path, nullptr);
      // A control that could not be made is left out and the rest of the view is still built.
      if (!control) continue;
      // The kind picks the cast. Panes and progress bars get no text even if the entry has one,
      // and what is neither label nor edit box is handled as a button, check boxes included.
      if (c.text) {
        if (c.kind == kUILabel) static_cast<UILabel*>(control)->SetText(c.text);
        else if (c.kind == kUIEditBox) static_cast<UIEditBox*>(control)->SetText(c.text);
        else if (c.kind != kUIPane && c.kind != kUIProgress) static_cast<UIButton*>(control)->SetText(c.text);
      }
      if (c.flags & kChecked) static_cast<UICheckBox*>(control)->SetCheck(true);
      if (c.flags & kHidden) control->SetVisible(false);
      if (c.flags & kDisabled) control->SetEnabled(false);
      if (c.flags & kProgress) {
        static_cast<UIProgress*>(control)->ResetRange();
        // Matches the "55%" label in the InstallProcessWnd view.
        static_cast<UIProgress*>(control)->SetPos(55);
      }
    }
    return 0;
  }

  // Only the window built with quit_on_destroy ends the message loop. The companion is built
  // without it, so closing that one leaves the program running.
  LRESULT OnDestroy(WPARAM wParam, LPARAM lParam) override {
    if (quit_on_destroy_) ::PostQuitMessage(0);
    return UIFrameWindow::OnDestroy(wParam, lParam);
  }

 private:
  IResource* resource_;
  ViewLayout view_;
  bool quit_on_destroy_;
};

class GalleryApp : public CHApp {
 public:
  // Parses the command line, loads the skin pack, picks the layout and opens the window with its
  // companion. Returning false makes wWinMain leave without running the message loop, which serves
  // both failures and --list.
  bool InitInstance() override {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::wstring pack, view_name = L"MainWindow";
    // -1 stands for no position given. The test further down looks at x alone, so a negative X
    // also centres the window.
    int x = -1, y = -1;
    for (int i = 1; i < argc; ++i) {
      std::wstring a = argv[i];
      // The bound checks keep the reads inside argv. With "--at 10 20" as the sole arguments, argc
      // is 4 and i is 1, so 1 + 2 < 4 holds and argv[2] and argv[3] are read.
      if (a == L"--pack" && i + 1 < argc) pack = argv[++i];
      else if (a == L"--at" && i + 2 < argc) { x = _wtoi(argv[++i]); y = _wtoi(argv[++i]); }
      else if (a == L"--list") {
        // Runs before a pack is loaded, so listing works without one.
        for (const ViewLayout& v : Views()) std::printf("%s %dx%d\n", v.view, v.width, v.height);
        return false;
      } else view_name = a;
    }
    ::LocalFree(argv);
    // Without --pack the skin comes from the "UIR" resource 129 inside the executable.
    bool loaded = pack.empty() ? resource_.LoadFromResource(::GetModuleHandleW(nullptr), L"UIR", 129)
                               : resource_.LoadFromFile(pack.c_str());
    if (!loaded) {
      ::MessageBoxW(nullptr, L"The skin pack could not be loaded.", L"gcgallery", MB_ICONERROR);
      return false;
    }
    // Narrows one character at a time, which keeps ASCII names such as those in the table
    // unchanged.
    std::string name(view_name.begin(), view_name.end());
    ViewLayout layout;
    bool known = false;
    for (const ViewLayout& v : Views()) {
      if (name == v.view) { layout = v; known = true; }
    }
    // The table wins over the pack: the generic layout is tried only for a name that matches no
    // view.
    if (!known) layout = GenericView(&resource_, name.c_str());
    main_ = std::make_unique<GalleryWindow>(&resource_, layout, true);
    if (!main_->Create(nullptr, L"gcgallery", WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU, 0, 0, 0, 0, 0, nullptr)) return false;
    if (x >= 0) main_->Move(x, y, layout.width, layout.height);
    else main_->CenterWindow();
    main_->ShowWnd(true);
    // The companion is found by its view name in the same table; a name that is not there opens
    // nothing.
    if (layout.companion) {
      for (const ViewLayout& v : Views()) {
        if (std::strcmp(v.view, layout.companion) != 0) continue;
        companion_ = std::make_unique<GalleryWindow>(&resource_, v, false);
        // Read after the main window has been moved or centred, since the companion is placed
        // relative to its final position.
        RECT r;
        ::GetWindowRect(main_->GetHwnd(), &r);
        companion_->Create(main_->GetHwnd(), L"", WS_POPUP, 0, 0, 0, 0, 0, nullptr);
        // Centres the form across its host: UninstalledWindow is 656 wide and FloatWnd 642, which
        // leaves 14, or 7 on each side. From 160 down, its 240 rows end at 400 of the host's 460.
        companion_->Move(r.left + 7, r.top + 160, v.width, v.height);
        companion_->ShowWnd(true);
      }
    }
    return true;
  }
  bool ExitInstance() override { return true; }
  // Null until InitInstance has built the window.
  CHWindow* GetMainWnd() override { return main_.get(); }

 private:
  // Declared before the windows on purpose of lifetime: members are destroyed in reverse order, so
  // both windows are gone before the resource they point to.
  UIResource resource_;
  std::unique_ptr<GalleryWindow> main_;
  std::unique_ptr<GalleryWindow> companion_;
};

GalleryApp g_app;

}  // namespace

// Runs the application in fixed steps. If either initialisation step fails, the exit code is 0 and
// ExitInstance is not called; otherwise the code comes from Run.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show) {
  CHApp* app = GetApp();
  if (!app->InitApplication(instance, previous, command_line, show)) return 0;
  if (!app->InitInstance()) return 0;
  int code = app->Run();
  app->ExitInstance();
  return code;
}
