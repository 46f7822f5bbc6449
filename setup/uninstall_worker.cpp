#include "setup/uninstall_worker.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "base/base64.h"
#include "base/file_util.h"
#include "base/registry.h"
#include "base/shell_ops.h"
#include "base/shortcut.h"
#include "base/text.h"
#include "base/thread.h"
#include "setup/install_log.h"
#include "setup/folder_guard.h"
#include "setup/install_rules.h"
#include "setup/package_file.h"
#include "setup/previous_install.h"
#include "setup/process_helpers.h"
#include "setup/product.h"
#include "setup/startup_settings.h"
#include "setup/tree_deleter.h"

namespace gc {
namespace {

// Deletions in flight at once: each file costs a few round trips to the file system, which
// serves several threads at a time.
constexpr unsigned kDeletionThreads = 4;

constexpr wchar_t kEmulatorUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PintoraAVM";

// A REG_SZ read into a 100-character buffer, the capacity these values are read with.
std::wstring ReadShortString(RegistryKey& key, const wchar_t* name) {
  wchar_t buffer[100] = {};
  DWORD capacity = 100;
  if (key.ReadString(name, buffer, &capacity) != ERROR_SUCCESS) return std::wstring();
  buffer[99] = L'\0';
  return buffer;
}

void DeleteSubKeyOf(HKEY root, const wchar_t* parent, const wchar_t* name) {
  RegistryKey key;
  if (key.Open(root, parent, KEY_READ | KEY_WRITE) == ERROR_SUCCESS) key.DeleteSubKey(name);
}

std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Waits for a started command while the progress window's messages keep flowing.
void WaitPumpingWindow(HANDLE process, HWND window) {
  for (;;) {
    DWORD result = ::MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (result != WAIT_OBJECT_0 + 1) return;  // ended, or the wait failed
    MSG msg;
    if (::PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

std::vector<std::wstring> RecordTexts(const JValue& list) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < list.Size(); ++i) texts.push_back(DecodeRecordPath(list.Get(i)));
  return texts;
}

// "DownloadPath" is the emulator's, writable by the user: used only when it is an
// absolute local folder that is neither a root nor one of the system's or profile's.
bool IsUsableDownloadPath(const std::wstring& path, const std::vector<std::wstring>& protected_folders) {
  if (CheckChosenFolder(path, protected_folders) != FolderFault::kNone) return false;
  const std::wstring canonical = CanonicalPath(path);
  for (const std::wstring& other : protected_folders)
    if (IsInsideFolder(other, canonical)) return false;
  return IsLocalPath(canonical);
}

// PassesThroughLink for all the paths of one record: each folder below the root is looked
// at once (one attribute read), however many recorded paths lie below it. A record names
// every file, so the plain walk read the same few folders thousands of times, twice each.
class LinkWalk {
 public:
  explicit LinkWalk(const std::wstring& top) : top_(top) {
    const DWORD attributes = ::GetFileAttributesW(top.c_str());
    top_is_link_ = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }
  bool Passes(const std::wstring& path) {
    if (top_is_link_) return true;
    for (size_t at = top_.size() + 1; at < path.size(); ++at) {
      if (path[at] != L'\\') continue;
      auto found = folders_.try_emplace(path.substr(0, at), INVALID_FILE_ATTRIBUTES);
      if (found.second) found.first->second = ::GetFileAttributesW(found.first->first.c_str());
      const DWORD attributes = found.first->second;
      if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // nothing is reached through it
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    }
    return false;
  }

 private:
  std::wstring top_;
  bool top_is_link_ = false;
  std::unordered_map<std::wstring, DWORD> folders_;
};

}  // namespace

// The emulator's folder: where its registered uninstaller lives, when that is a folder
// this program may treat as the emulator's own.
std::wstring EmulatorFolder(const std::vector<std::wstring>& protected_folders) {
  RegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kEmulatorUninstallKey, KEY_READ) != ERROR_SUCCESS) return std::wstring();
  std::wstring program, parameters;
  if (!SplitFolderCommand(L"", ReadShortString(key, L"UninstallString"), &program, &parameters))
    return std::wstring();
  std::wstring path = CanonicalPath(program.substr(1));  // SplitFolderCommand put a "\" before it
  const size_t slash = path.find_last_of(L'\\');
  if (path.empty() || slash == std::wstring::npos) return std::wstring();
  std::wstring folder = CanonicalPath(path.substr(0, slash + 1));
  if (CheckChosenFolder(folder, protected_folders) != FolderFault::kNone) return std::wstring();
  for (const std::wstring& other : protected_folders)
    if (IsInsideFolder(other, folder)) return std::wstring();
  return folder;
}

std::wstring DecodeRecordPath(const JValue& value) {
  TextPool pool;
  std::string bytes = Base64DecodeBytes(value.ToText());
  return ToWide(bytes.c_str(), pool);
}

RecordFault CheckUninstallRecord(const JValue& record, UninstallPlan* plan) {
  return CheckUninstallRecord(record, ProtectedFolders(), plan);
}

RecordFault CheckUninstallRecord(const JValue& record, const std::vector<std::wstring>& protected_folders,
                                 UninstallPlan* plan) {
  RecordPaths paths;
  paths.root = DecodeRecordPath(record.Get("setup").Get("root"));
  paths.files = RecordTexts(record.Get("files"));
  paths.folders = RecordTexts(record.Get("folders"));
  const JValue& shortcut = record.Get("setup").Get("shortcut");
  TextPool pool;
  for (const char* list : {"desktop", "taskbar"}) {
    const JValue& entries = shortcut.Get(list);
    for (int i = 0; i < entries.Size(); ++i) paths.shortcut_names.push_back(ToWide(entries.Get(i).Get("name").ToText(), pool));
  }
  const JValue& commands = record.Get("uninstrun");
  if (commands.Kind() == JValue::kArray)
    for (int i = 0; i < commands.Size(); ++i) paths.commands.push_back(ToWide(commands.Get(i).ToText(), pool));

  UninstallPlan checked;
  RecordFault fault = PlanUninstall(paths, protected_folders, &checked);
  if (fault != RecordFault::kNone) return fault;
  // The same rules for the root's long form: "C:\PROGRA~1" is Program Files too.
  RecordPaths long_root;
  long_root.root = LongPathForm(checked.root);
  UninstallPlan ignored;
  if (PlanUninstall(long_root, protected_folders, &ignored) != RecordFault::kNone) return RecordFault::kRootNotUsable;
  if (AnyLinkOnPath(checked.root)) return RecordFault::kRootNotUsable;
  // Another account's profile is as much a profile root as this one's.
  const std::wstring profile = CanonicalPath(GetSpecialFolder(CSIDL_PROFILE, false));
  const size_t profile_slash = profile.find_last_of(L'\\');
  const size_t root_slash = checked.root.find_last_of(L'\\');
  if (profile_slash != std::wstring::npos && root_slash != std::wstring::npos &&
      IsSameFolder(profile.substr(0, profile_slash), checked.root.substr(0, root_slash)))
    return RecordFault::kRootNotUsable;
  LinkWalk links(checked.root);
  for (const std::wstring& file : checked.files)
    if (links.Passes(file)) return RecordFault::kFileOutside;
  for (const std::wstring& folder : checked.folders)
    if (links.Passes(folder)) return RecordFault::kFolderOutside;
  for (const UninstallPlan::Command& command : checked.commands)
    if (links.Passes(command.program)) return RecordFault::kCommandOutside;
  if (plan) *plan = std::move(checked);
  return RecordFault::kNone;
}

}  // namespace gc

void StopEmulatorProcesses(const std::vector<std::wstring>& folders) {
  static const wchar_t* const kNames[] = {L"PintoraAVM.exe", L"VBoxSVC.exe",    L"VBoxManage.exe",
                                          L"VBoxHeadless.exe", L"VirtualBox.exe", L"adb.exe"};
  gc::ProcessTable table;
  for (const wchar_t* name : kNames) {
    if (gc::EndProcesses(table.NamedInside(name, folders), 500)) {
      ::Sleep(500);
      table.Refresh();
    }
  }
}

void DeleteInstalledFiles(const gc::UninstallPlan& plan) {
  const std::vector<std::wstring> inside_root = {plan.root};
  // Every deletion goes through the folders' handles, opened once each from the root down:
  // a folder swapped for a link after the record was checked leads nowhere.
  gc::TreeDeleter tree(plan.root);
  // One look at the processes for the whole pass, taken at the first program file and
  // again after each process ended. Every holder is ended before the first file goes.
  std::unique_ptr<gc::ProcessTable> table;
  for (const std::wstring& path : plan.files) {
    size_t dot = path.find_last_of(L'.');
    size_t slash = path.find_last_of(L'\\');
    std::wstring extension = (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
                                 ? path.substr(dot) : std::wstring();
    if (extension == L".exe" || extension == L".dll") {
      if (!table) table = std::make_unique<gc::ProcessTable>();
      if (gc::EndProcesses(table->HoldersInside(path, inside_root), 1000)) {
        ::Sleep(100);
        table->Refresh();
      }
    }
  }
  const std::vector<unsigned long> errors = tree.DeleteRecordedFiles(plan.files, gc::kDeletionThreads);
  for (size_t i = 0; i < plan.files.size(); ++i) {
    if (errors[i] == 0) gc::LogLine(L"deleted %ls", plan.files[i].c_str());
    else gc::LogError(L"deleting " + plan.files[i], errors[i]);
  }
  // Through the shell as before: without that call here, an install later in the same
  // process (the worker tests) lost its uninstall registration; the cause is not known yet.
  if (!gc::PassesThroughLink(plan.root, plan.root + L"\\unins000.exe") && DeletePath(plan.root + L"\\unins000.exe"))
    gc::LogLine(L"deleted %ls\\unins000.exe", plan.root.c_str());
  // A folder is listed once per file it held. One that could not be removed (only an
  // empty folder goes) is tried again only after something inside it went. A folder that
  // is a link goes as a link.
  std::unordered_set<std::wstring> held;
  for (auto it = plan.folders.rbegin(); it != plan.folders.rend(); ++it) {
    const std::wstring& path = *it;
    if (held.count(path)) continue;
    if (tree.RemoveFolder(path) != 0) {
      held.insert(path);
      continue;
    }
    for (size_t at = path.find_last_of(L'\\'); at != std::wstring::npos && at > 0; at = path.find_last_of(L'\\', at - 1))
      held.erase(path.substr(0, at));
  }
  // Only an empty root goes; a folder that still holds something is left alone.
  tree.RemoveFolder(plan.root);
}

bool RunUninstall(gc::WorkContext* window, const std::wstring& uninstallerPath) {
  const bool proper = uninstallerPath.empty();
  gc::PackageBlock block;
  const std::wstring path = proper ? GetModulePath() : uninstallerPath;
  if (proper ? !gc::OwnFile().valid() || !gc::ReadPackageBlockFrom(gc::OwnFile(), &block)
             : !ReadPackageBlock(uninstallerPath, &block)) {
    gc::LogLine(L"FAILED: no uninstaller record in %ls", path.c_str());
    return false;
  }
  JValue record;
  if (!gc::ParsePackageConfig(block.config, &record)) {
    gc::LogLine(L"FAILED: the uninstaller record of %ls does not parse", path.c_str());
    return false;
  }
  // Nothing is touched unless every path of the record passes the rules. The system's
  // folders are asked once (each answer is a slow shell call) for the check and the rest.
  const std::vector<std::wstring> protected_folders = gc::ProtectedFolders();
  gc::UninstallPlan plan;
  const gc::RecordFault fault = gc::CheckUninstallRecord(record, protected_folders, &plan);
  if (fault != gc::RecordFault::kNone) {
    gc::LogLine(L"FAILED: the uninstaller record of %ls breaks the rules (fault %d)", path.c_str(),
                static_cast<int>(fault));
    return false;
  }
  gc::LogPhase phase(proper ? L"uninstall" : L"uninstall before the install");
  gc::LogLine(L"uninstalling %ls (record of %ls)", plan.root.c_str(), path.c_str());
  // An upgrade killed halfway is finished or undone before anything is removed.
  gc::RecoverInterruptedUpgrade(plan.root);

  window->v = 0;
  std::wstring downloadPath;
  {
    RegistryKey key;
    DWORD version = 0;
    if (key.Open(HKEY_LOCAL_MACHINE, gc::kProductUninstallKeyPath, KEY_READ) == ERROR_SUCCESS &&
        key.ReadDword(L"Version", &version) == ERROR_SUCCESS && version != 0 && window->v == 0)
      window->v = static_cast<int32_t>(version);
  }
  {
    RegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, gc::kProductKeyPath, KEY_READ) == ERROR_SUCCESS) {
      DWORD channel = 0;
      if (key.ReadDword(L"Channel", &channel) == ERROR_SUCCESS && channel != 0)
        window->c = static_cast<int32_t>(channel);
      downloadPath = gc::ReadShortString(key, L"DownloadPath");
    }
  }
  if (!window->IsInstaller()) gc::DeleteSubKeyOf(HKEY_CURRENT_USER, gc::kCompanyKeyPath, gc::kProductKeyName);

  window->SetTip(L"正在卸载组件");
  if (!window->IsInstaller()) {
    for (const gc::UninstallPlan::Command& command : plan.commands) {
      // The program is named apart from its command line, so the system never searches for it.
      gc::ScopedProcessInfo process;
      if (!gc::LaunchProcess(command.program, command.line, &process)) {
        gc::LogError(L"starting " + command.line, ::GetLastError());
        continue;
      }
      gc::LogLine(L"running %ls", command.line.c_str());
      gc::WaitPumpingWindow(process.process(), window->window());
    }
  }

  window->BeforeShellSteps();
  gc::ShortcutHooks hooks;
  hooks.set_tip = [window](const std::wstring& text) { window->SetTip(text); };
  RemoveInstallShortcuts(record.Get("setup").Get("shortcut"), gc::StartMenuFolder(), hooks);

  std::vector<std::wstring> emulator_folders = {plan.root};
  const std::wstring emulator_folder = gc::EmulatorFolder(protected_folders);
  if (!emulator_folder.empty()) emulator_folders.push_back(emulator_folder);
  StopEmulatorProcesses(emulator_folders);

  window->SetTip(L"正在删除文件...");
  {
    CHThread deleter;
    // The thread works on its own copy.
    gc::LogPhase deleting(L"delete the installed files");
    if (deleter.Start([plan](CHThread*) { DeleteInstalledFiles(plan); })) deleter.WaitPumping();
  }

  if (window->uninstall_emulator) {
    window->SetTip(L"正在卸载模拟器...");
    std::wstring emulator;
    {
      RegistryKey key;
      if (key.Open(HKEY_LOCAL_MACHINE, gc::kEmulatorUninstallKey, KEY_READ) == ERROR_SUCCESS)
        emulator = gc::ReadShortString(key, L"UninstallString");
    }
    if (!emulator.empty() && FileExists(emulator)) {
      std::wstring line;
      if (window->delete_game_data) {
        // Neither deletion follows a link: a link inside goes as a link.
        std::wstring data = GetGameDataFolder();
        if (FileExists(data) && !gc::AnyLinkOnPath(data)) gc::DeleteTreeWithoutLinks(data);
        if (!downloadPath.empty() && gc::IsUsableDownloadPath(downloadPath, protected_folders) &&
            !gc::AnyLinkOnPath(downloadPath)) {
          for (const wchar_t* sub : {L"\\APK", L"\\Emulator"}) {
            std::wstring folder = gc::Replace(downloadPath + sub, L"\\\\", L"\\");
            if (FileExists(folder)) gc::DeleteTreeWithoutLinks(folder);
          }
        }
        line = L"\"" + emulator + L"\" /udeletedata";
      } else {
        line = L"\"" + emulator + L"\" /ureservedata";
      }
      gc::LogLine(L"running the emulator's uninstaller: %ls", line.c_str());
      RunElevatedAndWait(line);
    }
  }

  window->SetTip(L"正在清理注册表...");
  gc::DeleteSubKeyOf(HKEY_LOCAL_MACHINE, gc::kUninstallKeyPath, gc::kProductKeyName);
  gc::LogLine(L"removed the uninstall registration");

  if (proper) {
    gc::LogLine(L"reporting the result to the statistics service");
    window->ReportUsage(0);
    window->FinishWork();
  }
  return true;
}
