#include "base/shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "base/file_util.h"
#include "base/system_info.h"
#include "base/text.h"

namespace gc {
namespace {

std::wstring LinkIn(const std::wstring& folder, const std::wstring& title) { return folder + L"\\" + title + L".lnk"; }

// Initialises COM around one link; balanced even when the thread already had COM.
class ComScope {
 public:
  ComScope() : result_(::CoInitialize(nullptr)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }

 private:
  HRESULT result_;
};

template <typename T>
struct ComRelease {
  T* p = nullptr;
  ~ComRelease() {
    if (p) p->Release();
  }
};

bool SaveLink(const std::wstring& target, const std::wstring& linkPath, const wchar_t* workingFolder,
              const wchar_t* description) {
  ComScope com;
  ComRelease<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link.p))))
    return false;
  link.p->SetPath(target.c_str());
  if (workingFolder) link.p->SetWorkingDirectory(workingFolder);
  if (description) link.p->SetDescription(description);
  ComRelease<IPersistFile> file;
  if (FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) return false;
  return SUCCEEDED(file.p->Save(linkPath.c_str(), TRUE));
}

void Tip(const ShortcutHooks& hooks, const wchar_t* text) {
  if (hooks.set_tip) hooks.set_tip(text);
}

bool IsNt6(const ShortcutHooks& hooks) { return hooks.nt6_or_later ? *hooks.nt6_or_later : IsNt6OrLater(); }
bool IsWin10(const ShortcutHooks& hooks) { return hooks.windows10 ? *hooks.windows10 : IsWindows10(); }

// No error UI: a refused pin must not stop an unattended install with a dialog.
void ApplyVerb(const wchar_t* verb, const std::wstring& link) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = link.c_str();
  info.nShow = SW_HIDE;
  ::ShellExecuteExW(&info);
}

}  // namespace

std::wstring ShortcutTarget(const std::wstring& installFolder, const char* file) {
  TextPool pool;
  return WithBackslashes(installFolder + L"\\" + ToWide(file, pool));
}

}  // namespace gc

bool CreateShortcut(const std::wstring& target, const std::wstring& linkPath) {
  DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  std::wstring folder = target;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    size_t slash = target.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash);
  }
  return gc::SaveLink(target, linkPath, folder.c_str(), nullptr);
}

bool CreateAllUsersDesktopShortcut(const std::wstring& title, const std::wstring& target) {
  return CreateShortcut(target, gc::LinkIn(GetDesktopFolder(true), title));
}

bool CreateQuickLaunchShortcut(const std::wstring& title, const std::wstring& target) {
  return CreateShortcut(target, gc::LinkIn(GetQuickLaunchFolder(), title));
}

bool DeleteDesktopShortcuts(const std::wstring& title) {
  DeletePath(gc::LinkIn(GetDesktopFolder(false), title));
  return DeletePath(gc::LinkIn(GetDesktopFolder(true), title));
}

bool DeleteQuickLaunchShortcut(const std::wstring& title) {
  return DeletePath(gc::LinkIn(GetQuickLaunchFolder(), title));
}

void CreateInstallShortcuts(const std::wstring& installFolder, const JValue& shortcut,
                            const std::wstring& startMenuFolder, bool desktop, bool taskbar, bool startMenu,
                            const gc::ShortcutHooks& hooks) {
  TextPool pool;
  const JValue& desktopList = shortcut.Get("desktop");
  const JValue& taskbarList = shortcut.Get("taskbar");
  if (desktop) {
    gc::Tip(hooks, L"正在创建桌面快捷方式...");
    if (hooks.desktop_tip_shown) hooks.desktop_tip_shown();
    for (int i = 0; i < desktopList.Size(); ++i) {
      const JValue& entry = desktopList.Get(i);
      std::wstring title = ToWide(entry.Get("name").ToText(), pool);
      std::wstring target = gc::ShortcutTarget(installFolder, entry.Get("file").ToText());
      if (!title.empty() && FileExists(target)) CreateAllUsersDesktopShortcut(title, target);
    }
  }
  if (hooks.desktop_step_done) hooks.desktop_step_done();
  if (taskbar && !gc::IsWin10(hooks)) {
    gc::Tip(hooks, L"正在创建任务栏快捷方式...");
    for (int i = 0; i < taskbarList.Size(); ++i) {
      const JValue& entry = taskbarList.Get(i);
      std::wstring title = ToWide(entry.Get("name").ToText(), pool);
      std::wstring target = gc::ShortcutTarget(installFolder, entry.Get("file").ToText());
      if (title.empty() || !FileExists(target)) continue;
      CreateQuickLaunchShortcut(title, target);
      if (gc::IsNt6(hooks)) gc::ApplyVerb(L"taskbarpin", gc::LinkIn(GetQuickLaunchFolder(), title));
    }
  }
  if (startMenu) {
    gc::Tip(hooks, L"正在创建开始菜单快捷方式...");
    const std::wstring& folder = startMenuFolder;
    CreateFolderTree(folder);
    for (int i = 0; i < desktopList.Size(); ++i) {
      const JValue& entry = desktopList.Get(i);
      std::wstring title = ToWide(entry.Get("name").ToText(), pool);
      // An untitled entry would make a link named ".lnk"; it is skipped like on the desktop.
      if (title.empty()) continue;
      std::wstring target = gc::ShortcutTarget(installFolder, entry.Get("file").ToText());
      gc::SaveLink(target, gc::LinkIn(folder, title), nullptr, title.c_str());
    }
  }
}

void RemoveInstallShortcuts(const JValue& shortcut, const std::wstring& startMenuFolder,
                            const gc::ShortcutHooks& hooks) {
  TextPool pool;
  gc::Tip(hooks, L"正在删除快捷方式...");
  const JValue& desktopList = shortcut.Get("desktop");
  for (int i = 0; i < desktopList.Size(); ++i) {
    std::wstring title = ToWide(desktopList.Get(i).Get("name").ToText(), pool);
    if (!title.empty()) DeleteDesktopShortcuts(title);
  }
  const JValue& taskbarList = shortcut.Get("taskbar");
  for (int i = 0; i < taskbarList.Size(); ++i) {
    std::wstring title = ToWide(taskbarList.Get(i).Get("name").ToText(), pool);
    if (title.empty()) continue;
    if (gc::IsNt6(hooks)) gc::ApplyVerb(L"taskbarunpin", gc::LinkIn(GetQuickLaunchFolder(), title));
    DeleteQuickLaunchShortcut(title);
  }
  DeleteFolderTree(startMenuFolder);
}
