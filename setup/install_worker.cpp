#include "setup/install_worker.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/access_rights.h"
#include "base/base64.h"
#include "base/file_util.h"
#include "base/registry.h"
#include "base/shortcut.h"
#include "base/system_info.h"
#include "base/text.h"
#include "gc_settings.h"
#include "setup/package_file.h"
#include "setup/temp_archive.h"
#include "setup/uninstall_worker.h"
#include "setup/unpacker.h"

namespace gc {
namespace {

// What this install created, so that a failed or stopped install removes exactly that:
// the unpacked files and folders that did not exist before, and the shortcuts once
// their step ran.
class InstallUndo {
 public:
  CreatedItems& created() { return created_; }
  // Call right before CreateInstallShortcuts.
  void BeforeShortcuts(const JValue& shortcut) {
    shortcut_ = shortcut;
    menu_missing_.clear();
    for (std::wstring path = StartMenuFolder(); !path.empty() && !FileExists(path);) {
      menu_missing_.push_back(path);
      size_t slash = path.find_last_of(L'\\');
      if (slash == std::wstring::npos) break;
      path.resize(slash);
    }
  }
  void ShortcutsMade() { shortcuts_made_ = true; }

  // Removes what was noted, newest first; folders only when they are empty.
  void RemoveAll() {
    if (shortcuts_made_) {
      RemoveInstallShortcuts(shortcut_, ShortcutHooks{});
      for (const std::wstring& folder : menu_missing_) ::RemoveDirectoryW(folder.c_str());
    }
    created_.RemoveAll();
  }

 private:
  CreatedItems created_;
  JValue shortcut_;
  std::vector<std::wstring> menu_missing_;  // deepest first
  bool shortcuts_made_ = false;
};

// The installer's program image with the uninstaller record as its block; false when it
// could not be written completely.
bool WriteUninstaller(WorkContext* window, const std::string& file, uint32_t block_offset, JValue& record) {
  TextPool pool;
  record.Member("mode") = 0;
  record.Member("setup").Member("shortcut") = window->configuration.Get("shortcut");
  std::string root = ToNarrow(window->install_folder.c_str(), pool);
  record.Member("setup").Member("root") = Base64EncodeBytes(root.data(), root.size());
  record.Member("channel") = window->c;
  if (window->configuration.HasMember("uninstrun"))
    record.Member("uninstrun") = window->configuration.Get("uninstrun");
  std::string image = file.substr(0, block_offset);
  if (!AppendPackageBlock(image, WriteJson(record), nullptr)) return false;
  return WriteWholeFile(window->install_folder + L"\\unins000.exe", image);
}

// Cuts `bytes` to its first `size` bytes in a store that fits. The pages past them are
// handed back first: a plain shrink would copy the kept bytes while the whole package
// is still resident, the peak of the install.
void ShrinkTo(std::string& bytes, size_t size) {
  if (size >= bytes.size()) return;
  bytes.resize(size);
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const uintptr_t page = system.dwPageSize;
  // From the page after the terminator that resize wrote, to the last whole page held.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(bytes.data()) + size + 1 + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(bytes.data()) + bytes.capacity()) / page * page;
  if (to > from) ::VirtualAlloc(reinterpret_cast<void*>(from), to - from, MEM_RESET, PAGE_READWRITE);
  bytes.shrink_to_fit();
}

void StartCommands(const std::wstring& folder, const JValue& commands) {
  if (commands.Kind() != JValue::kArray) return;
  TextPool pool;
  for (int i = 0; i < commands.Size(); ++i) {
    std::wstring line = folder + L"\\" + ToWide(commands.Get(i).ToText(), pool);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      ::CloseHandle(info.hThread);
      ::CloseHandle(info.hProcess);
    }
  }
}

void Register(WorkContext* window) {
  TextPool pool;
  const std::wstring uninstaller = window->install_folder + L"\\unins000.exe";
  RegistryKey key;
  if (key.Create(HKEY_LOCAL_MACHINE, kProductUninstallKeyPath) ==
      ERROR_SUCCESS) {
    key.WriteString(L"DisplayName", L"Sorvu手游模拟器");
    key.WriteString(L"DisplayIcon", uninstaller.c_str());
    key.WriteString(L"HelpLink", ToWide(gc_settings::kHelpLink, pool));
    key.WriteString(L"UninstallString", uninstaller.c_str());
    key.WriteString(L"Publisher", ToWide(gc_settings::kPublisher, pool));
    key.WriteString(L"Lang", L"2052");
    key.WriteDword(L"Channel", static_cast<DWORD>(window->c));
  }
  RegistryKey user;
  if (user.Create(HKEY_CURRENT_USER, L"SOFTWARE\\Corvale\\PintoraGC") == ERROR_SUCCESS)
    user.WriteDword(L"Channel", static_cast<DWORD>(window->c));
}

}  // namespace
}  // namespace gc

int InstallThread(CHThread*, gc::WorkContext& window) {
  int code = RunInstall(&window);
  if (code != 0 && code != kInstallStopped) {
    window.ReportUsage(code);
    window.PostFailed(code);
  }
  return code;
}

int RunInstall(gc::WorkContext* window) {
  if (window->StopRequested()) return kInstallStopped;
  DWORD previous_version = 0;
  std::wstring previous = ReadPreviousInstall(&previous_version);
  if (!previous.empty() && FileExists(previous)) {
    window->op = 3;
    RunUninstall(window, previous);
    if (window->StopRequested()) return kInstallStopped;
  }
  window->SetTip(L"正在检测安装环境...");

  const std::wstring own = window->package_path.empty() ? GetModulePath() : window->package_path;
  uint32_t block_offset = 0;
  uint64_t size = 0;
  {
    gc::FileSource source(own);
    if (source.valid()) {
      size = source.Size();
      block_offset = gc::ReadBlockOffsetField(source);
    }
  }
  if (block_offset == 0 || block_offset > size) return 1;

  // "%s\\%016I64X%s" with the temporary folder, a unique number and ".zip".
  uint64_t unique = NewUniqueNumber();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%08X%08X", static_cast<unsigned>(unique >> 32), static_cast<unsigned>(unique));
  const std::wstring temp = GetTempFolder() + L"\\" + std::wstring(hex, hex + 16) + L".zip";
  std::string file;
  // The archive is written to the temporary file while the rest of the package is still
  // being read. The file lives as long as `temp_archive`, and no longer than this process.
  gc::TempArchiveWriter temp_archive(temp, block_offset);
  if (!ReadWholeFile(own, file, &temp_archive)) return 2;
  window->SetTip(L"正在释放安装包...");
  window->PostProgress(55);
  size_t archive_offset = 0, archive_length = 0;
  int code = gc::LocateInstallerArchive(file, block_offset, &archive_offset, &archive_length);
  if (code != 0) return code;
  if (!temp_archive.Finish(file, archive_offset, archive_length)) return 6;
  // From here on only the program image is needed (for the uninstaller): the unpack reads
  // the temporary file, so the package is not held in memory through the unpack and after.
  gc::ShrinkTo(file, block_offset);

  window->PostProgress(60);
  JValue record;
  window->SetTip(L"正在安装，请稍后...");
  gc::UnpackHooks hooks;
  hooks.set_tip = [window](const std::wstring& text) { window->SetTip(text); };
  hooks.stop_requested = [window] { return window->StopRequested(); };
  gc::Unpacker unpacker(window->install_folder, hooks);
  if (!unpacker.Open(temp)) return 7;
  gc::InstallUndo undo;
  gc::Unpacker::Result unpacked = unpacker.Run(&record, &undo.created());
  unpacker.Close();
  temp_archive.Remove();
  window->SetTip(L"");
  if (unpacked == gc::Unpacker::kFailed) {
    // Only what this install created goes, newest first: nested folders after their files,
    // and never a file or folder that was there before.
    undo.RemoveAll();
    return 8;
  }
  // From here on each step starts only when no stop was asked for.
  auto stopped = [window, &undo] {
    if (!window->StopRequested()) return false;
    undo.RemoveAll();
    return true;
  };
  // A stopped unpack leaves the request set, so this also undoes the entries written.
  if (stopped()) return kInstallStopped;

  window->PostProgress(70);
  gc::ShortcutHooks shortcut_hooks;
  shortcut_hooks.set_tip = [window](const std::wstring& text) { window->SetTip(text); };
  shortcut_hooks.desktop_tip_shown = [window] { window->PostProgress(75); };
  shortcut_hooks.desktop_step_done = [window] { window->PostProgress(85); };
  undo.BeforeShortcuts(window->configuration.Get("shortcut"));
  CreateInstallShortcuts(window->install_folder, window->configuration.Get("shortcut"), window->desktop_option,
                         window->taskbar_option, window->start_menu_option, shortcut_hooks);
  undo.ShortcutsMade();

  if (stopped()) return kInstallStopped;
  // An archive without entries made no folder to hold the uninstaller.
  undo.created().CreateFolders(gc::WithBackslashes(window->install_folder));
  const std::wstring uninstaller = window->install_folder + L"\\unins000.exe";
  undo.created().AddFile(uninstaller, FileExists(uninstaller));
  // Registering a product whose uninstaller is missing would strand it on the machine.
  if (!gc::WriteUninstaller(window, file, block_offset, record)) {
    undo.RemoveAll();
    return 8;
  }
  // Started commands cannot be called back.
  if (stopped()) return kInstallStopped;

  TextPool pool;
  window->start_path = window->install_folder + L"\\" + ToWide(window->configuration.Get("lastrun").ToText(), pool);
  if (window->configuration.HasMember("instrun")) window->install_commands = window->configuration.Get("instrun");
  std::wstring data_folder = GetGameDataFolder();
  // The game center, unelevated, writes in both folders; the uninstaller stays the
  // administrators'. A folder that could redirect the grant ends the install untouched.
  gc::FolderGrant grant;
  if (!grant.Prepare({window->install_folder, data_folder}) || !gc::ProtectForAdministrators(uninstaller) ||
      !grant.Apply()) {
    undo.RemoveAll();
    return 8;
  }
  gc::StartCommands(window->install_folder, window->configuration.Get("instoptions"));

  if (stopped()) return kInstallStopped;
  window->v = 0;
  gc::Register(window);
  window->PostProgress(100);
  window->ReportUsage(0);
  window->SignalDone();
  return 0;
}
