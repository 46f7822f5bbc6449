#include "setup/main_wnd.h"

#include <shellapi.h>
#include <shlwapi.h>

#include "base/file_util.h"
#include "base/shell_ops.h"
#include "base/system_info.h"
#include "base/text.h"
#include "gc_settings.h"
#include "setup/install_log.h"
#include "setup/install_rules.h"
#include "setup/nexsetup_app.h"
#include "setup/package_file.h"
#include "setup/folder_guard.h"
#include "setup/product.h"
#include "setup/startup_actions.h"
#include "setup/uninstall_worker.h"
#include "setup/x_edit.h"
#include "ui/button.h"
#include "ui/check_box.h"
#include "ui/label.h"

namespace {

enum CommandId {
  kClose = gc::kCloseCommand,
  kMainButton = gc::kMainCommand,
  kAgreeOrGameData = 1002,
  kEmulator = 1003,
  kBrowse = 1005,
  kCustomInstall = 1009,
  kLicense = 1010,
};

// Posted at start-up: handled once the first frame is on the screen.
constexpr UINT kMsgBuildDeferred = 0x8410;
// Posted at start-up by a relocated copy that carries the confirmed choices.
constexpr UINT kMsgStartConfirmed = 0x8411;

// Creates the typed install folder when it is usable: not empty, rooted at a drive or
// share (the shell's root rule), neither a root nor one of the system's or profile's
// folders itself (its uninstaller would refuse to remove it). False when it is refused or
// could not be created.
bool CreateUsableInstallFolder(const std::wstring& path) {
  if (path.empty() || path.size() >= MAX_PATH) return false;
  if (gc::CheckChosenFolder(path, gc::ProtectedFolders()) != gc::FolderFault::kNone) return false;
  wchar_t root[MAX_PATH];
  lstrcpynW(root, path.c_str(), MAX_PATH);
  if (!::PathStripToRootW(root)) root[0] = 0;
  if (lstrlenW(root) <= 1) return false;
  return CreateFolderTree(path);
}

template <typename T>
T* Make(int kind, IResource* resource, UIObject* parent, const char* path) {
  return static_cast<T*>(CreateSkinControl(kind, resource, parent, path, nullptr));
}

template <typename T>
void SetControlText(T* control, const wchar_t* text) {
  if (control) control->SetText(text);
}

}  // namespace

namespace gc {

std::wstring NormalizedInstallFolder(const std::wstring& typed) { return WithBackslashes(typed); }

bool BaseFolderRefused(StartupSettings* settings) {
  if (!settings->IsInstaller() || settings->base_folder.empty()) return false;
  settings->base_folder = NormalizedInstallFolder(settings->base_folder);
  if (CheckChosenFolder(settings->base_folder, RefusedBaseFolders()) == FolderFault::kNone) return false;
  LogLine(L"FAILED: the base folder \"%ls\" is refused", settings->base_folder.c_str());
  return true;
}

}  // namespace gc

CHMainWnd::CHMainWnd(bool runStartup) : run_startup_(runStartup) {}

CHMainWnd::~CHMainWnd() = default;

LRESULT CHMainWnd::OnCreate(WPARAM wParam, LPARAM lParam) {
  LRESULT result = UIFrameWindow::OnCreate(wParam, lParam);
  ApplyProgramIcon(hwnd_);
  if (run_startup_) RunStartupSequence();
  return result;
}

namespace gc {

void RunEarlyStartup(StartupSettings* out) {
  StartupSettings& settings = *out;
  gc::StartInstallLog(gc::CommandLineArguments());
  gc::ElevateIfNeeded();

  // The command line is looked at first only to know whether a broken package may show
  // its box: a quiet deployment never shows a window and must not exit as a success.
  const std::vector<std::wstring> arguments = gc::CommandLineArguments();
  StartupSettings from_command_line;
  gc::ReadCommandLine(arguments, &from_command_line);
  // The own file is opened once, here, and held: what is installed is what was started.
  gc::PackageBlock block;
  const bool block_ok = gc::OwnFile().valid() && gc::ReadPackageBlockFrom(gc::OwnFile(), &block);
  if (!gc::ReadStartupConfig(block_ok, block.config, &settings)) {
    const bool quiet = from_command_line.quiet || !gc::ShowsPackageError(settings);
    gc::LogLine(L"package block %ls: no mode can be read", block_ok ? L"read" : L"not readable");
    if (!quiet) ::MessageBoxW(nullptr, L"安装包校验失败, 操作终止.", nullptr, MB_ICONERROR);
    const int code = quiet ? gc::CodeOf(gc::InstallError::kBadPackage) : 0;
    gc::LogExit(code, L"the package is not correct");
    ::ExitProcess(code);
  }

  // A record that breaks the uninstall's rules fails here, before a copy is made and
  // started, so the exit code reaches whoever started this file. The copy skips this
  // costly check (the system's folders are asked one by one): the process that made it
  // checked the same record, and the uninstall checks it again before it touches anything.
  if (!settings.IsInstaller() && !gc::RunsRelocatedUninstaller() &&
      gc::CheckUninstallRecord(settings.config, nullptr) != gc::RecordFault::kNone) {
    if (!(settings.quiet || from_command_line.quiet))
      ::MessageBoxW(nullptr, L"卸载出现错误, 操作中止.", L"", MB_ICONERROR);
    gc::LogExit(1, L"the uninstaller record breaks the rules");
    ::ExitProcess(1);
  }
  if (settings.IsInstaller()) return;
  // A quiet uninstall moves at once; a person first sees the confirmation from here, and
  // the move follows the confirmation (CHMainWnd::StartUninstall).
  if (settings.quiet || from_command_line.quiet) gc::RelocateUninstallerIfNeeded(settings);
  else if (gc::RunsRelocatedUninstaller()) gc::LogLine(L"uninstaller runs from the temporary folder");
  else gc::LogLine(L"the uninstaller moves to the temporary folder once the uninstall is confirmed");
}

}  // namespace gc

void CHMainWnd::AdoptEarlyStartup(const StartupSettings& settings) {
  settings_ = settings;
  early_startup_done_ = true;
}

void CHMainWnd::RunStartupSequence() {
  if (!early_startup_done_) gc::RunEarlyStartup(&settings_);
  early_startup_done_ = true;
  process_.mode = settings_.mode;
  process_.c = settings_.channel;
  const std::vector<std::wstring> arguments = gc::CommandLineArguments();
  gc::ReadCommandLine(arguments, &settings_);
  gc::LogLine(L"mode %d (%ls), channel %d, quiet %d, base folder \"%ls\", update %d", settings_.mode,
              settings_.IsInstaller() ? L"installer" : L"uninstaller", settings_.channel, settings_.quiet ? 1 : 0,
              settings_.base_folder.c_str(), settings_.update ? 1 : 0);
  // A refused "/D" folder: a person is told and offered the usual folder (quiet mode,
  // which never makes this window, ends with its own code instead).
  if (gc::BaseFolderRefused(&settings_)) {
    ::MessageBoxW(nullptr, L"安装目录有误, 请重新输入.", L"", MB_ICONERROR);
    settings_.base_folder.clear();
  }

  // The choices confirmed before the move are honoured only by the relocated copy: a
  // switch handed to the uninstaller elsewhere never skips the confirmation.
  gc::UninstallChoices choices;
  const bool relocated = !settings_.IsInstaller() && gc::RunsRelocatedUninstaller();
  confirmed_ = relocated && gc::ReadConfirmedChoices(arguments, &choices);

  resource_.LoadFromResource(::GetModuleHandleW(nullptr), L"UIR", 129);
  BuildOwnLayout();
  CenterWindow();
  EnableLayered();
  if (confirmed_) {
    gc::LogLine(L"the uninstall was confirmed before the move (emulator %d, game data %d)",
                choices.uninstall_emulator ? 1 : 0, choices.delete_game_data ? 1 : 0);
    ApplyUninstallChoices(choices);
    ::PostMessageW(hwnd_, kMsgStartConfirmed, 0, 0);
    return;
  }
  // The progress window and its result windows are not seen before the first click:
  // they are built after the first frame instead of delaying it. An uninstaller outside
  // the temporary folder never shows them: its copy does the work.
  if (settings_.IsInstaller() || relocated) ::PostMessageW(hwnd_, kMsgBuildDeferred, 0, 0);
}

void CHMainWnd::ApplyUninstallChoices(const gc::UninstallChoices& choices) {
  if (emulator_box_) emulator_box_->SetCheck(choices.uninstall_emulator);
  if (game_data_box_) {
    game_data_box_->SetCheck(choices.delete_game_data);
    game_data_box_->SetEnabled(choices.uninstall_emulator);
  }
  process_.uninstall_emulator = choices.uninstall_emulator;
  process_.delete_game_data = choices.delete_game_data;
}

LRESULT CHMainWnd::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kMsgBuildDeferred) {
    EnsureProcessWindow();
    return 0;
  }
  if (msg == kMsgStartConfirmed) {
    StartUninstall();
    return 0;
  }
  return UIFrameWindow::DefaultProc(msg, wParam, lParam);
}

LRESULT CHMainWnd::OnDestroy(WPARAM wParam, LPARAM lParam) {
  ::PostQuitMessage(0);
  return UIFrameWindow::OnDestroy(wParam, lParam);
}

LRESULT CHMainWnd::OnClose(WPARAM wParam, LPARAM lParam) {
  if (process_.IsWorking()) {
    // Closed during the install: the worker stops at its next safe point and rolls back;
    // no failure window, no report.
    ShowWnd(false);
    process_.ShowWnd(false);
    process_.StopWork();
  }
  return UIFrameWindow::OnClose(wParam, lParam);
}

LRESULT CHMainWnd::OnShowWindow(WPARAM wParam, LPARAM lParam) {
  if (wParam) RestoreAfterFade();
  return UIFrameWindow::OnShowWindow(wParam, lParam);
}

void CHMainWnd::RestoreAfterFade() {
  // Back after a failed install: the faded window was never hidden, only made
  // transparent and tiny; the next resize brings its size back.
  if (!faded_) return;
  faded_ = false;
  SetWindowAlpha(255);
}

void CHMainWnd::OfferInstallFolder() {
  if (process_.install_folder.empty()) process_.install_folder = OfferedInstallFolder();
}

std::wstring CHMainWnd::OfferedInstallFolder() const { return gc::OfferedInstallFolder(settings_.base_folder); }

void CHMainWnd::BuildLayout() {
  BuildOwnLayout();
  EnsureProcessWindow();
}

void CHMainWnd::BuildOwnLayout() {
  process_.mode = settings_.mode;
  if (settings_.IsInstaller()) BuildInstallLayout();
  else BuildUninstallLayout();
}

void CHMainWnd::BuildInstallLayout() {
  IResource* res = &resource_;
  UIFrameWindow::LoadSkin(res, "MainWindow", nullptr);
  SetControlText(Make<UILabel>(kUILabel, res, this, "MainWindow/title"), gc::kProductTitle);
  Make<UIObject>(kUIPane, res, this, "MainWindow/logo");
  install_button_ = Make<UIButton>(kUIButton, res, this, "MainWindow/InStall");
  SetControlText(install_button_, L"立即安装");
  desktop_box_ = Make<UICheckBox>(kUICheckBox, res, this, "MainWindow/CheckBoxDesktop");
  taskbar_box_ = Make<UICheckBox>(kUICheckBox, res, this, "MainWindow/CheckBoxTaskbar");
  start_menu_box_ = Make<UICheckBox>(kUICheckBox, res, this, "MainWindow/CheckBoxStartMenu");
  struct Box {
    UICheckBox* box;
    const wchar_t* text;
  } boxes[] = {{desktop_box_, L"建立桌面快捷方式"},
               {taskbar_box_, L"建立任务栏快捷方式"},
               {start_menu_box_, L"建立开始菜单快捷方式"}};
  for (const Box& b : boxes) {
    if (!b.box) continue;
    b.box->SetText(b.text);
    b.box->SetCheck(true);
  }
  // Windows 10 has no taskbar option: the start-menu box takes its place.
  if (start_menu_box_ && IsWindows10()) start_menu_box_->SetPlacement(318, -111, 210, 24);
  agree_box_ = Make<UICheckBox>(kUICheckBox, res, this, "MainWindow/CheckBoxAgree");
  if (agree_box_) {
    agree_box_->SetText(L"我同意用户协议");
    agree_box_->SetCheck(true);
  }
  license_button_ = Make<UIButton>(kUIButton, res, this, "MainWindow/LisenceButton");
  SetControlText(license_button_, L"《用户协议》");

  OfferInstallFolder();
  auto box = std::make_unique<CXEdit>();
  box->LoadSkin(res, "MainWindow/EditBoxPath", nullptr);
  path_box_ = AddChild(std::move(box));
  path_box_->SetText(process_.install_folder.c_str());

  browse_button_ = Make<UIButton>(kUIButton, res, this, "MainWindow/ButtonBrowser");
  SetControlText(browse_button_, L"更换目录");
  option_button_ = Make<UIButton>(kUIButton, res, this, "MainWindow/ButtonOption");
  drive_button_ = Make<UIButton>(kUIButton, res, this, "MainWindow/ButtonChoose");
  if (drive_button_) drive_button_->SetVisible(false);
  if (auto* choose = Make<UILabel>(kUILabel, res, this, "MainWindow/LabelChoose")) {
    choose->SetText(L"安装在");
    choose->SetVisible(false);
  }
  if (settings_.update) {
    if (option_button_) option_button_->SetVisible(false);
    SetControlText(install_button_, L"立即升级");
  }
  path_label_ = Make<UILabel>(kUILabel, res, this, "MainWindow/LabelPath");
  SetControlText(path_label_, L"安装路径:");
  options_label_ = Make<UILabel>(kUILabel, res, this, "MainWindow/LabelCheck");
  SetControlText(options_label_, L"安装选项:");

  process_.configuration = settings_.config;
  // Top to bottom as the window reads: the main action, the agreement, then the options.
  std::vector<UIObject*> order;
  for (UIObject* o : std::initializer_list<UIObject*>{install_button_, agree_box_, license_button_, option_button_,
                                                      path_box_, browse_button_, desktop_box_, taskbar_box_,
                                                      start_menu_box_})
    if (o) order.push_back(o);
  SetTabOrder(order);
  SetPrimaryButton(install_button_);
  process_skin_ = "InstallProcessWnd";
  SetCustomInstallExpanded(false);
}

void CHMainWnd::BuildUninstallLayout() {
  IResource* res = &resource_;
  UIFrameWindow::LoadSkin(res, "UninstallWindow", nullptr);
  SetControlText(Make<UILabel>(kUILabel, res, this, "UninstallWindow/Label2"), L"卸载");
  Make<UIObject>(kUIPane, res, this, "UninstallWindow/Panel1");
  install_button_ = Make<UIButton>(kUIButton, res, this, "UninstallWindow/ButtonOK");
  if (install_button_) install_button_->SetAccessibleName(L"卸载");  // the word is in its picture
  Make<UIButton>(kUIButton, res, this, "UninstallWindow/ButtonCancel");
  emulator_box_ = Make<UICheckBox>(kUICheckBox, res, this, "MainWindow/CheckBoxUninstallMnq");
  if (emulator_box_) {
    emulator_box_->SetText(L"卸载模拟器");
    emulator_box_->SetCheck(false);
    emulator_box_->SetVisible(true);
  }
  game_data_box_ = Make<UICheckBox>(kUICheckBox, res, this, "MainWindow/CheckBoxDeleteVMDK");
  if (game_data_box_) {
    game_data_box_->SetText(L"同时删除游戏数据");
    game_data_box_->SetCheck(false);
    game_data_box_->SetVisible(true);
    game_data_box_->SetEnabled(false);
  }
  if (gc::EmulatorChannelWithData()) {
    if (emulator_box_) emulator_box_->SetCheck(true);
    if (game_data_box_) {
      game_data_box_->SetCheck(true);
      game_data_box_->SetEnabled(true);
    }
    process_.uninstall_emulator = true;
    process_.delete_game_data = true;
  }
  SetPrimaryButton(install_button_);
  process_skin_ = "ProcessWindow";
  Resize(gc::kUninstallWindowWidth, gc::kUninstallWindowHeight);
}

void CHMainWnd::EnsureProcessWindow() {
  if (!process_skin_ || process_.GetHwnd()) return;
  process_.Create(hwnd_, L"", WS_POPUP, 0, 0, 0, 0, 0, nullptr);
  process_.LoadSkin(&resource_, process_skin_, nullptr);
  process_.GetFailWnd().SetOwner(this);
}

void CHMainWnd::ReturnToInstallOptions() {
  ShowWnd(true);
  SetCustomInstallExpanded(false);
}

void CHMainWnd::SetCustomInstallExpanded(bool expand) {
  RestoreAfterFade();
  SetControlText(option_button_, expand ? L"自定义安装 ▲" : L"自定义安装 ▼");
  const bool windows10 = IsWindows10();
  UIObject* parts[] = {path_box_, browse_button_, desktop_box_, start_menu_box_, options_label_, path_label_};
  for (UIObject* part : parts)
    if (part) part->SetVisible(expand);
  if (taskbar_box_) taskbar_box_->SetVisible(expand && !windows10);
  Resize(gc::kInstallWindowWidth, expand ? gc::kInstallWindowExpandedHeight : gc::kInstallWindowHeight);
}

LRESULT CHMainWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  LRESULT result = UIFrameWindow::OnCommand(wParam, lParam);
  const int id = LOWORD(wParam);
  if (settings_.IsInstaller()) OnInstallCommand(id);
  else OnUninstallCommand(id);
  return result;
}

void CHMainWnd::OnInstallCommand(int id) {
  switch (id) {
    case kClose:
      ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case kMainButton:
      StartInstall();
      break;
    case kAgreeOrGameData:
      if (install_button_ && agree_box_) install_button_->SetEnabled(agree_box_->GetCheck());
      break;
    case kBrowse: {
      std::wstring chosen;
      if (!BrowseForFolder(hwnd_, chosen)) break;
      chosen = gc::TrimWhiteSpace(chosen);
      if (chosen.empty()) break;
      chosen += (chosen.back() == L'\\') ? gc::kProductSubFolder + 1 : gc::kProductSubFolder;
      if (path_box_) path_box_->SetText(chosen.c_str());
      process_.install_folder = chosen;
      break;
    }
    case kCustomInstall:
      if (path_box_) SetCustomInstallExpanded(!path_box_->IsVisible());
      break;
    case kLicense: {
      TextPool pool;
      const std::wstring url = std::wstring(L"http://") + ToWide(gc_settings::kRedirectHost, pool) +
                               L"/redirect?p=gc_terms&c=30010";
      ::ShellExecuteW(hwnd_, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      break;
    }
    default:
      break;
  }
}

void CHMainWnd::StartInstall() {
  if (!path_box_ || (install_button_ && !install_button_->IsEnabled())) return;
  const std::wstring path = gc::NormalizedInstallFolder(path_box_->GetText());
  if (!CreateUsableInstallFolder(path)) {
    ::MessageBoxW(hwnd_, L"安装目录有误, 请重新输入.", L"", MB_ICONERROR);
    return;
  }
  EnsureProcessWindow();
  FadeOutWindow(this);
  faded_ = true;
  ShowTopmost(process_.GetHwnd());
  process_.install_folder = path;
  process_.desktop_option = desktop_box_ && desktop_box_->GetCheck();
  process_.taskbar_option = taskbar_box_ && taskbar_box_->GetCheck();
  process_.start_menu_option = start_menu_box_ && start_menu_box_->GetCheck();
  process_.StartWork();
}

void CHMainWnd::OnUninstallCommand(int id) {
  switch (id) {
    case kClose:
      ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case kMainButton:
      StartUninstall();
      break;
    case kAgreeOrGameData:
      if (game_data_box_) process_.delete_game_data = game_data_box_->GetCheck();
      break;
    case kEmulator:
      if (!emulator_box_ || !game_data_box_) break;
      if (emulator_box_->GetCheck()) {
        process_.uninstall_emulator = true;
        process_.delete_game_data = game_data_box_->GetCheck();
        game_data_box_->SetEnabled(true);
      } else {
        process_.uninstall_emulator = false;
        process_.delete_game_data = false;
        game_data_box_->SetCheck(false);
        game_data_box_->SetEnabled(false);
      }
      break;
    default:
      break;
  }
}

void CHMainWnd::StartUninstall() {
  if (uninstall_started_) return;  // the uninstall runs once
  uninstall_started_ = true;
  // Only a copy in a folder nobody else can touch does the work; this process hands the
  // choices to one and ends.
  if (!gc::RunsRelocatedUninstaller())
    gc::HandUninstallToRelocatedCopy({process_.uninstall_emulator, process_.delete_game_data}, hwnd_);
  EnsureProcessWindow();
  if (!confirmed_) FadeOutWindow(this);
  ShowTopmost(process_.GetHwnd());
  // A copy that was handed the choices never showed its confirmation: its window appears
  // as the fade leaves one, after the progress window (the first window the first process
  // waits for), so that the uninstall keeps its taskbar button.
  if (confirmed_) ShowFadedOut(this);
  faded_ = true;
  process_.StartWork();
}
