// Shell links for the launcher on the desktop, in Quick Launch (pinned to the taskbar)
// and in the start menu, and the install- and uninstall-time plans that make and
// remove them from a package configuration's "shortcut" object.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/json.h"

// A shell link at `linkPath` to `target` with the target's folder (the target itself
// when it is a folder) as working folder. False at once when the target does not exist.
bool CreateShortcut(const std::wstring& target, const std::wstring& linkPath);
// "<all-users desktop>\<title>.lnk".
bool CreateAllUsersDesktopShortcut(const std::wstring& title, const std::wstring& target);
// "<Quick Launch>\<title>.lnk".
bool CreateQuickLaunchShortcut(const std::wstring& title, const std::wstring& target);
// Deletes "<title>.lnk" from the user's desktop, then from the all-users desktop;
// the result is that of the second deletion.
bool DeleteDesktopShortcuts(const std::wstring& title);
bool DeleteQuickLaunchShortcut(const std::wstring& title);

namespace gc {

// How the plans talk to their caller, and the system facts they depend on (unset: ask
// the system).
struct ShortcutHooks {
  std::function<void(const std::wstring&)> set_tip;
  std::function<void()> desktop_tip_shown;  // right after the desktop status text
  std::function<void()> desktop_step_done;  // after the desktop step, whether it ran or not
  std::optional<bool> windows10;
  std::optional<bool> nt6_or_later;
};

// "<folder>\<file>" with every "/" turned into "\".
std::wstring ShortcutTarget(const std::wstring& installFolder, const char* file);

}  // namespace gc

// The install-time plan: desktop shortcuts, Quick Launch shortcuts pinned to the taskbar
// (not on Windows 10), start-menu links in `startMenuFolder` (the product's own folder,
// created). Failures of single shortcuts are ignored.
void CreateInstallShortcuts(const std::wstring& installFolder, const JValue& shortcut,
                            const std::wstring& startMenuFolder, bool desktop, bool taskbar, bool startMenu,
                            const gc::ShortcutHooks& hooks);
// The uninstall-time plan: desktop shortcuts of both desktops, unpinned and deleted
// Quick Launch shortcuts, and the whole `startMenuFolder`.
void RemoveInstallShortcuts(const JValue& shortcut, const std::wstring& startMenuFolder,
                            const gc::ShortcutHooks& hooks);
