// CHMainWnd: the setup program's main window. In an installer it is the install options
// window (title, install button, agreement, and behind "自定义安装" the folder and the
// shortcut options); in an uninstaller the uninstall confirmation. Its creation runs the
// program's start-up sequence; destroying it ends the program.
#pragma once

#include <string>

#include "setup/process_wnd.h"
#include "setup/startup_settings.h"
#include "ui/frame_window.h"
#include "ui/resource.h"

class CXEdit;
class UIButton;
class UICheckBox;
class UILabel;

class CHMainWnd : public UIFrameWindow, public IInstallFailOwner {
 public:
  // `runStartup` false builds nothing at creation (the gallery builds layouts itself).
  explicit CHMainWnd(bool runStartup = true);
  ~CHMainWnd() override;

  LRESULT OnCreate(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnClose(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnShowWindow(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Takes the settings gc::RunEarlyStartup read, so the creation does not run it again.
  void AdoptEarlyStartup(const StartupSettings& settings);
  // Builds the install options layout (an installer) or the uninstall confirmation
  // with the window's own skin pack, and the progress window.
  void BuildLayout();
  // Collapses or expands the folder and shortcut options.
  void SetCustomInstallExpanded(bool expand);
  void ReturnToInstallOptions() override;

  UIResource& GetResource() { return resource_; }
  StartupSettings& GetSettings() { return settings_; }
  CHProcessWnd& GetProcessWnd() { return process_; }
  // True in a relocated copy handed the confirmed choices: it shows no confirmation and
  // starts the uninstall at once.
  bool IsUninstallConfirmed() const { return confirmed_; }
  // The folder the install goes to: the offered one until the person chooses another.
  const std::wstring& GetInstallFolder() const { return process_.install_folder; }
  CXEdit* GetPathBox() const { return path_box_; }
  UIButton* GetInstallButton() const { return install_button_; }
  UICheckBox* GetAgreeBox() const { return agree_box_; }
  UIButton* GetOptionButton() const { return option_button_; }
  UICheckBox* GetEmulatorBox() const { return emulator_box_; }
  UICheckBox* GetGameDataBox() const { return game_data_box_; }

 private:
  void RunStartupSequence();
  void BuildInstallLayout();
  void BuildUninstallLayout();
  void BuildOwnLayout();
  // Builds the progress window (with its result windows) unless it exists: after the
  // first frame, or at once when it is needed earlier.
  void EnsureProcessWindow();
  std::wstring OfferedInstallFolder() const;
  // Sets the install folder (held by the work context alone) to the offered one unless
  // one is set already; the options layout starts from it.
  void OfferInstallFolder();
  void OnInstallCommand(int id);
  void OnUninstallCommand(int id);
  void StartInstall();
  void StartUninstall();
  void ApplyUninstallChoices(const gc::UninstallChoices& choices);
  void RestoreAfterFade();

  bool run_startup_;
  bool early_startup_done_ = false;
  const char* process_skin_ = nullptr;  // the progress window's skin, until it is built
  CHProcessWnd process_;
  UIResource resource_;
  StartupSettings settings_;
  bool faded_ = false;
  bool uninstall_started_ = false;
  bool confirmed_ = false;

  UIButton* install_button_ = nullptr;
  UIButton* browse_button_ = nullptr;
  UIButton* option_button_ = nullptr;
  UIButton* license_button_ = nullptr;
  UIButton* drive_button_ = nullptr;
  UICheckBox* agree_box_ = nullptr;
  UICheckBox* desktop_box_ = nullptr;
  UICheckBox* taskbar_box_ = nullptr;
  UICheckBox* start_menu_box_ = nullptr;
  UICheckBox* emulator_box_ = nullptr;
  UICheckBox* game_data_box_ = nullptr;
  UILabel* path_label_ = nullptr;
  UILabel* options_label_ = nullptr;
  CXEdit* path_box_ = nullptr;
};

namespace gc {
// The start-up decisions before any window: log, elevation, package block, uninstall
// record and, in a quiet uninstall, the move to the temporary folder. They may end the
// process and need no window, font or image, so a process that only relocates makes none.
void RunEarlyStartup(StartupSettings* settings);
// Applies the rule for "/D" in an installer: the folder must be absolute and neither a drive
// root, the Windows folder nor a Program Files folder itself. Puts it in Windows form ("/"
// read as "\\"); true (and the refusal logged) when it is refused.
bool BaseFolderRefused(StartupSettings* settings);
// The folder typed into the path box in Windows form: "/" becomes "\", so the launch
// command built from it is never split at a "/" that was only a separator.
std::wstring NormalizedInstallFolder(const std::wstring& typed);
}  // namespace gc
