// What the setup program knows of the product it installs: its title, its registry keys
// and folders, its windows' sizes and the command ids its windows share. Nothing below
// setup/ knows these.
#pragma once

#include <string>

namespace gc {

// The product's name in window titles, the uninstall registration and the start menu.
constexpr wchar_t kProductTitle[] = L"Sorvu手游模拟器";
// The maker's key below HKEY_CURRENT_USER, and the product's sub-key there (it holds the channel).
constexpr wchar_t kCompanyKeyPath[] = L"SOFTWARE\\Corvale";
constexpr wchar_t kProductKeyName[] = L"PintoraGC";
constexpr wchar_t kProductKeyPath[] = L"SOFTWARE\\Corvale\\PintoraGC";
// The product's registration for uninstallation, below HKEY_LOCAL_MACHINE (a sub-key of
// kUninstallKeyPath named kProductKeyName).
constexpr wchar_t kProductUninstallKeyPath[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PintoraGC";
// What an install adds to the chosen base folder.
constexpr wchar_t kProductSubFolder[] = L"\\ZBgame\\zembraGC";
// Below the application data folders: the game center's data.
constexpr wchar_t kGameDataSubFolder[] = L"\\Corvale\\PintoraGameCenter";

// The install windows (options, progress, success, failure) and the uninstall windows.
constexpr int kInstallWindowWidth = 610;
constexpr int kInstallWindowHeight = 430;
constexpr int kInstallWindowExpandedHeight = 630;  // the options window with its custom options
constexpr int kUninstallWindowWidth = 656;
constexpr int kUninstallWindowHeight = 304;

// Command ids the skin pack gives the windows' buttons.
constexpr int kCloseCommand = 1000;  // the title bar's close button of every window but the failure window
constexpr int kMainCommand = 1001;   // the options window's install or uninstall button

// "<all-users programs>\Corvale\<product title>": the start-menu folder of the shortcuts.
std::wstring StartMenuFolder();

// The install folder offered before anyone chooses: below "/D"'s base folder when one was
// given, else the registered previous installation's folder, else below Program Files.
std::wstring OfferedInstallFolder(const std::wstring& base_folder);

// Whether the emulator was installed from the channel whose uninstall also removes the
// emulator and its game data (both options start checked).
bool EmulatorChannelWithData();

}  // namespace gc

// The registered uninstaller command of a previous installation (empty when there is
// none). `*version` gets the registered "Version" when it can be read, else stays as is.
std::wstring ReadPreviousInstall(unsigned long* version);
