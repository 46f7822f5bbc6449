// gcgallery: shows the setup program's windows, built by the program's own window
// classes from a skin pack (the compiled-in one, or a pack file), so the skin can be
// looked at and photographed. Other window nodes of the pack are shown generically.
//
//   gcgallery.exe [--pack file.uir] [--at X Y] [--list] VIEW
//
// --list prints the views of the pack: the setup program's states whose window node the
// pack has, then every other window node.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "setup/main_wnd.h"
#include "setup/process_wnd.h"
#include "setup/product.h"
#include "setup/uninstall_wnd.h"
#include "ui/app.h"
#include "ui/button.h"
#include "ui/check_box.h"
#include "ui/edit_box.h"
#include "ui/frame_window.h"
#include "ui/label.h"
#include "ui/progress.h"
#include "ui/resource.h"

namespace {

struct ProgramView {
  const char* view;
  const char* node;
  int width, height;
};

// The setup program's windows and states.
const ProgramView kProgramViews[] = {
    {"MainWindow", "MainWindow", gc::kInstallWindowWidth, gc::kInstallWindowHeight},
    {"MainWindowExpanded", "MainWindow", gc::kInstallWindowWidth, gc::kInstallWindowExpandedHeight},
    {"UninstallWindow", "UninstallWindow", gc::kUninstallWindowWidth, gc::kUninstallWindowHeight},
    {"InstallProcessWnd", "InstallProcessWnd", gc::kInstallWindowWidth, gc::kInstallWindowHeight},
    {"ProcessWindow", "ProcessWindow", gc::kUninstallWindowWidth, gc::kUninstallWindowHeight},
    {"InstallSuccessWnd", "InstallSuccessWnd", gc::kInstallWindowWidth, gc::kInstallWindowHeight},
    {"InstallSuccessWndOffers", "InstallSuccessWnd", gc::kInstallWindowWidth, gc::kInstallWindowHeight},
    {"InstallFailWnd", "InstallFailWnd", gc::kInstallWindowWidth, gc::kInstallWindowHeight},
    {"UninstalledWindow", "UninstalledWindow", 656, 460},
    {"FloatWnd", "FloatWnd", 642, 240},
};

// A guess for nodes the program does not build.
int GuessKind(const JValue& node) {
  if (node.HasMember("text")) return kUILabel;
  if (node.HasMember("frgnd")) return kUIProgress;
  if (node.HasMember("bkgnd")) return node.HasMember("Text") ? kUIEditBox : kUIPane;
  if (node.HasMember("size")) return kUIButton;
  return 0;
}

// Window nodes: members of the layout that carry a client background or frames.
std::vector<std::string> WindowNodes(IResource* resource) {
  std::vector<std::string> names;
  const JValue* root = resource->Find("", nullptr);
  if (const JValue::Object* members = root ? root->AsObject() : nullptr)
    for (const auto& [name, node] : *members)
      if (node.HasMember("Client") || node.HasMember("Frames")) names.push_back(name);
  return names;
}

// One control per member of a node the program does not build.
class GenericWindow : public UIFrameWindow {
 public:
  GenericWindow(IResource* resource, std::string node) : resource_(resource), node_(std::move(node)) {}

  LRESULT OnCreate(WPARAM wParam, LPARAM lParam) override {
    UIFrameWindow::OnCreate(wParam, lParam);
    Resize(gc::kInstallWindowWidth, gc::kInstallWindowHeight);
    EnableLayered();
    LoadSkin(resource_, node_.c_str(), nullptr);
    const JValue* node = resource_->Find(node_.c_str(), nullptr);
    if (const JValue::Object* members = node ? node->AsObject() : nullptr) {
      for (const auto& [name, child] : *members) {
        if (name == "Client" || name == "Frames" || name == "SysBtns") continue;
        const int kind = GuessKind(child);
        if (!kind) continue;
        // The path only has to live for the call: controls keep what they read, not the path.
        const std::string path = node_ + "/" + name;
        UIObject* control = CreateSkinControl(kind, resource_, this, path.c_str(), nullptr);
        if (control && kind == kUIProgress) {
          static_cast<UIProgress*>(control)->ResetRange();
          static_cast<UIProgress*>(control)->SetPos(55);
        }
      }
    }
    return 0;
  }

  LRESULT OnDestroy(WPARAM wParam, LPARAM lParam) override {
    ::PostQuitMessage(0);
    return UIFrameWindow::OnDestroy(wParam, lParam);
  }

 private:
  IResource* resource_;
  std::string node_;
};

class GalleryApp : public CHApp {
 public:
  bool InitInstance() override {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::wstring pack, view_name = L"MainWindow";
    bool list = false;
    for (int i = 1; i < argc; ++i) {
      std::wstring a = argv[i];
      if (a == L"--pack" && i + 1 < argc) pack = argv[++i];
      else if (a == L"--at" && i + 2 < argc) { x_ = _wtoi(argv[++i]); y_ = _wtoi(argv[++i]); }
      else if (a == L"--list") list = true;
      else view_name = a;
    }
    ::LocalFree(argv);
    if (!Load(&resource_, pack)) {
      std::fprintf(stderr, "gcgallery: the skin pack could not be loaded\n");
      if (!list) ::MessageBoxW(nullptr, L"The skin pack could not be loaded.", L"gcgallery", MB_ICONERROR);
      return false;
    }
    if (list) {
      PrintViews();
      return false;
    }
    std::string name(view_name.begin(), view_name.end());
    for (const ProgramView& v : kProgramViews)
      if (name == v.view) return ShowProgramView(v, pack);
    generic_ = std::make_unique<GenericWindow>(&resource_, name);
    if (!generic_->Create(nullptr, L"gcgallery", WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU, 0, 0, 0, 0, 0, nullptr))
      return false;
    Place(generic_.get(), gc::kInstallWindowWidth, gc::kInstallWindowHeight);
    generic_->ShowWnd(true);
    return true;
  }
  bool ExitInstance() override { return true; }
  CHWindow* GetMainWnd() override { return main_ ? static_cast<CHWindow*>(main_.get()) : generic_.get(); }

 private:
  static bool Load(IResource* resource, const std::wstring& pack) {
    return pack.empty() ? resource->LoadFromResource(::GetModuleHandleW(nullptr), L"UIR", 129)
                        : resource->LoadFromFile(pack.c_str());
  }

  void PrintViews() {
    std::vector<std::string> nodes = WindowNodes(&resource_);
    auto has = [&](const char* node) {
      for (const std::string& n : nodes)
        if (n == node) return true;
      return false;
    };
    for (const ProgramView& v : kProgramViews)
      if (has(v.node)) std::printf("%s %dx%d\n", v.view, v.width, v.height);
    for (const std::string& n : nodes) {
      bool program = false;
      for (const ProgramView& v : kProgramViews) program = program || n == v.view;
      if (!program) std::printf("%s 610x430\n", n.c_str());
    }
  }

  void Place(UIObject* window, int width, int height) {
    if (x_ >= 0) window->Move(x_, y_, width, height);
    else window->CenterWindow();
  }

  // The windows come from the program's classes; only the data a real run would have
  // produced (progress, an error, a finished install) is filled in here.
  bool ShowProgramView(const ProgramView& v, const std::wstring& pack) {
    const std::string view = v.view;
    const bool uninstall = view == "UninstallWindow" || view == "ProcessWindow" || view == "UninstalledWindow" ||
                           view == "FloatWnd";
    main_ = std::make_unique<CHMainWnd>(false);
    main_->GetSettings().mode = uninstall ? 0 : 1;
    if (!Load(&main_->GetResource(), pack)) return false;
    if (!main_->Create(nullptr, L"Nexsetup", 0x820A0000, 0x00050000, 0, 0, 0, 0, nullptr)) return false;
    main_->BuildLayout();
    main_->EnableLayered();
    CHProcessWnd& process = main_->GetProcessWnd();
    UIFrameWindow* shown = main_.get();
    if (view == "MainWindowExpanded") main_->SetCustomInstallExpanded(true);
    if (view == "InstallProcessWnd" || view == "ProcessWindow") {
      shown = &process;
      process.SetTip(uninstall ? L"正在删除文件..." : L"正在解压文件...");
      ::SendMessageW(process.GetHwnd(), SETUP_MSG_PROGRESS, 1, 55);
    } else if (view == "InstallSuccessWnd") {
      shown = &process.GetSuccessWnd();
    } else if (view == "InstallSuccessWndOffers") {
      // The optional offers (off in the shipped program) as four would arrive from the service.
      CHSuccessWnd& success = process.GetSuccessWnd();
      const wchar_t* titles[] = {L"极速浏览器", L"安全卫士", L"压缩工具", L"输入法"};
      for (int i = 0; i < 4; ++i) success.AddOffer(i != 2, titles[i], L"http://offers.example/x.exe");
      shown = &success;
    } else if (view == "InstallFailWnd") {
      shown = &process.GetFailWnd();
      process.GetFailWnd().SetError(gc::CodeOf(gc::InstallError::kUnpackFailed), gc::InstallErrorText(gc::CodeOf(gc::InstallError::kUnpackFailed)));
    } else if (view == "UninstalledWindow") {
      shown = &process.GetUninstallWnd();
    } else if (view == "FloatWnd") {
      shown = process.GetUninstallWnd().GetForm();
    }
    if (!shown) return false;
    Place(shown, v.width, v.height);
    shown->ShowWnd(true);
    return true;
  }

  UIResource resource_;
  int x_ = -1, y_ = -1;
  std::unique_ptr<CHMainWnd> main_;
  std::unique_ptr<GenericWindow> generic_;
};

GalleryApp g_app;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show) {
  CHApp* app = GetApp();
  if (!app->InitApplication(instance, previous, command_line, show)) return 0;
  if (!app->InitInstance()) return 0;
  int code = app->Run();
  app->ExitInstance();
  return code;
}
