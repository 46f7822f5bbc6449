#include "setup/install_worker.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "base/access_rights.h"
#include "base/base64.h"
#include "base/file_util.h"
#include "base/registry.h"
#include "base/shell_ops.h"
#include "base/shortcut.h"
#include "base/system_info.h"
#include "base/text.h"
#include "base/thread.h"
#include "gc_settings.h"
#include "setup/install_log.h"
#include "setup/install_rules.h"
#include "setup/package_file.h"
#include "setup/pe_image.h"
#include "setup/previous_install.h"
#include "setup/product.h"
#include "setup/uninstall_details.h"
#include "setup/uninstall_worker.h"
#include "setup/unpacker.h"

namespace gc {
namespace {

// Runs one step on a thread of its own and waits for it when it goes out of scope, so
// that no return path leaves the step running.
class BackgroundStep {
 public:
  explicit BackgroundStep(std::function<void()> step) {
    if (step) thread_.Start([step](CHThread*) { step(); });
  }
  ~BackgroundStep() { thread_.Join(); }
  BackgroundStep(const BackgroundStep&) = delete;
  BackgroundStep& operator=(const BackgroundStep&) = delete;

 private:
  CHThread thread_;
};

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
      RemoveInstallShortcuts(shortcut_, StartMenuFolder(), ShortcutHooks{});
      for (const std::wstring& folder : menu_missing_) ::RemoveDirectoryW(folder.c_str());
      shortcuts_removed_ = true;
      shortcuts_made_ = false;
    }
    created_.RemoveAll();
  }
  bool shortcuts_removed() const { return shortcuts_removed_; }

 private:
  CreatedItems created_;
  JValue shortcut_;
  std::vector<std::wstring> menu_missing_;  // deepest first
  bool shortcuts_made_ = false;
  bool shortcuts_removed_ = false;
};

// The installer's program image (the first `block_offset` bytes of its file) with the
// uninstaller record as its block; false when it could not be written completely.
bool WriteUninstaller(WorkContext* window, ByteSource& file, uint32_t block_offset, JValue& record) {
  TextPool pool;
  record.Member("mode") = 0;
  record.Member("setup").Member("shortcut") = window->configuration.Get("shortcut");
  std::string root = ToNarrow(window->install_folder.c_str(), pool);
  record.Member("setup").Member("root") = Base64EncodeBytes(root.data(), root.size());
  record.Member("channel") = window->c;
  if (window->configuration.HasMember("uninstrun"))
    record.Member("uninstrun") = window->configuration.Get("uninstrun");
  // A program image too large to copy in memory is a failed uninstaller, not an
  // exception out of the install thread.
  try {
    std::string image(block_offset, '\0');
    if (!file.ReadAt(0, &image[0], image.size())) {
      LogError(L"reading the program image for the uninstaller", ::GetLastError());
      return false;
    }
    if (!AppendPackageBlock(image, WriteJson(record), nullptr)) return false;
    // A signed installer's entry would point past the end of this copy.
    if (ClearCertificateEntry(&image)) LogLine(L"uninstaller: the installer's signature entry cleared in the copy");
    const std::wstring path = window->install_folder + L"\\unins000.exe";
    if (!WriteWholeFile(path, image)) {
      LogError(L"writing " + path, ::GetLastError());
      return false;
    }
    LogLine(L"wrote %ls (%zu bytes)", path.c_str(), image.size());
    return true;
  } catch (const std::exception&) {
    LogLine(L"FAILED: the uninstaller image does not fit in memory");
    return false;
  }
}

// Free bytes for the caller on the volume of `folder`, found through its nearest existing
// ancestor (the install folder itself is usually not made yet); false when unknown.
bool FreeBytesFor(std::wstring folder, uint64_t* free_bytes) {
  folder = WithBackslashes(folder);
  for (;;) {
    ULARGE_INTEGER available{};
    if (::GetDiskFreeSpaceExW((folder + L"\\").c_str(), &available, nullptr, nullptr)) {
      *free_bytes = available.QuadPart;
      return true;
    }
    size_t slash = folder.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash < 2) return false;
    folder.resize(slash);
  }
}

// What the removal of a previous installation reported: its registered version and,
// when set, its registered channel.
void ReadPreviousStatistics(WorkContext* window, DWORD registered_version) {
  window->v = registered_version != 0 ? static_cast<int32_t>(registered_version) : 0;
  RegistryKey key;
  DWORD channel = 0;
  if (key.Open(HKEY_CURRENT_USER, kProductKeyPath, KEY_READ) == ERROR_SUCCESS &&
      key.ReadDword(L"Channel", &channel) == ERROR_SUCCESS && channel != 0)
    window->c = static_cast<int32_t>(channel);
}

std::wstring FolderOfPath(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void StartCommands(const std::wstring& folder, const JValue& commands) {
  if (commands.Kind() != JValue::kArray) return;
  TextPool pool;
  for (int i = 0; i < commands.Size(); ++i) {
    // The program is quoted and named apart: the install folder usually holds blanks.
    std::wstring program, parameters;
    if (!SplitFolderCommand(folder, ToWide(commands.Get(i).ToText(), pool), &program, &parameters)) continue;
    const std::wstring line = QuotedCommandLine(program, parameters);
    if (LaunchProcess(program, line, nullptr)) {
      LogLine(L"started %ls", line.c_str());
    } else {
      LogError(L"starting " + line, ::GetLastError());
    }
  }
}

void Register(WorkContext* window, const JValue& record) {
  TextPool pool;
  const std::wstring uninstaller = window->install_folder + L"\\unins000.exe";
  RegistryKey key;
  if (key.Create(HKEY_LOCAL_MACHINE, kProductUninstallKeyPath) ==
      ERROR_SUCCESS) {
    key.WriteString(L"DisplayName", kProductTitle);
    key.WriteString(L"DisplayIcon", uninstaller.c_str());
    key.WriteString(L"HelpLink", ToWide(gc_settings::kHelpLink, pool));
    key.WriteString(L"UninstallString", uninstaller.c_str());
    key.WriteString(L"Publisher", ToWide(gc_settings::kPublisher, pool));
    key.WriteString(L"Lang", L"2052");
    key.WriteDword(L"Channel", static_cast<DWORD>(window->c));
    WriteUninstallDetails(key, window->install_folder, window->configuration, record);
    LogLine(L"registered for uninstall: HKLM\\%ls", kProductUninstallKeyPath);
  } else {
    LogLine(L"FAILED: the uninstall registration key cannot be created");
  }
  RegistryKey user;
  if (user.Create(HKEY_CURRENT_USER, kProductKeyPath) == ERROR_SUCCESS)
    user.WriteDword(L"Channel", static_cast<DWORD>(window->c));
}

}  // namespace
}  // namespace gc

int InstallThread(CHThread*, gc::WorkContext& window) {
  int code = RunInstall(&window);
  gc::LogLine(L"install ended with code %d%ls", code, code == kInstallStopped ? L" (stopped by the user)" : L"");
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
  gc::LogLine(L"install folder: %ls", window->install_folder.c_str());
  if (!previous.empty()) gc::LogLine(L"previous installation: %ls", previous.c_str());
  // What a killed upgrade left is finished or undone first, in the registered
  // installation's folder and in the one this install goes to.
  if (!previous.empty()) gc::RecoverInterruptedUpgrade(gc::FolderOfPath(previous));
  gc::RecoverInterruptedUpgrade(window->install_folder);
  window->SetTip(L"正在检测安装环境...");

  // One handle for every read of the package, held without write or delete sharing.
  std::unique_ptr<gc::FileSource> named;
  if (!window->package_path.empty()) named = std::make_unique<gc::FileSource>(window->package_path);
  gc::FileSource& source = named ? *named : gc::OwnFile();
  const std::wstring own = window->package_path.empty() ? GetModulePath() : window->package_path;
  uint32_t block_offset = 0;
  uint64_t size = 0;
  if (source.valid()) {
    size = source.Size();
    block_offset = gc::ReadBlockOffsetField(source);
  }
  if (block_offset == 0 || block_offset > size) {
    gc::LogLine(L"FAILED: no package block in %ls (block offset %u, size %llu)", own.c_str(), block_offset,
                static_cast<unsigned long long>(size));
    return gc::CodeOf(gc::InstallError::kBadPackage);
  }

  // The archive is read where it lies in the package, through this handle: nothing of
  // the package is copied or held in memory.
  uint64_t archive_offset = 0, archive_length = 0;
  int code = gc::LocateInstallerArchive(source, block_offset, &archive_offset, &archive_length);
  if (code == gc::CodeOf(gc::InstallError::kUnreadablePackage)) {
    gc::LogError(L"reading " + own, ::GetLastError());  // the log keeps the error code
    return gc::CodeOf(gc::InstallError::kUnreadablePackage);
  }
  window->SetTip(L"正在释放安装包...");
  window->PostProgress(55);
  if (code != 0) {
    gc::LogLine(L"FAILED: the %ls does not fit in the file",
                code == gc::CodeOf(gc::InstallError::kBadConfiguration) ? L"configuration" : L"archive");
    return code;
  }

  window->PostProgress(60);
  JValue record;
  window->SetTip(L"正在安装，请稍后...");
  gc::UnpackHooks hooks;
  hooks.set_tip = [window](const std::wstring& text) { window->SetTip(text); };
  hooks.stop_requested = [window] { return window->StopRequested(); };
  gc::Unpacker unpacker(window->install_folder, hooks);
  if (!unpacker.Open(source, archive_offset, archive_length)) {
    gc::LogError(L"opening the archive in " + own + L" as a ZIP archive", ::GetLastError());
    return gc::CodeOf(gc::InstallError::kArchiveUnopened);
  }
  // Everything that can be known before the previous installation is touched: every
  // entry, and room for the payload and the uninstaller on the target volume.
  uint64_t payload = 0, free_bytes = 0;
  if (!unpacker.Check(&payload)) {
    gc::LogLine(L"FAILED: the archive does not pass its checks");
    return gc::CodeOf(gc::InstallError::kUnpackFailed);
  }
  const uint64_t uninstaller_bytes = block_offset + 65536;  // the image and room for its record
  if (gc::FreeBytesFor(window->install_folder, &free_bytes) && free_bytes < payload + uninstaller_bytes) {
    gc::LogLine(L"FAILED: %llu bytes free for %llu bytes", static_cast<unsigned long long>(free_bytes),
                static_cast<unsigned long long>(payload + uninstaller_bytes));
    return gc::CodeOf(gc::InstallError::kUnpackFailed);
  }

  // A previous installation stays whole, registered and with its shortcuts while the new
  // files unpack into a staging folder; they change places only once all are out.
  gc::PreviousInstall upgrade;
  const bool registered = !previous.empty() && FileExists(previous);
  if (registered) window->op = gc::kOpUpgrade;
  const bool upgrading = registered && upgrade.Load(previous);
  const std::wstring staging = window->install_folder + L"\\" + gc::kStagingFolder;
  if (upgrading) {
    gc::LogLine(L"upgrading: the new files unpack into %ls", staging.c_str());
    gc::ReadPreviousStatistics(window, previous_version);
    unpacker.StageIn(staging);
  }
  gc::InstallUndo undo;
  // Puts the previous installation back and takes away what this install made, giving
  // the previous version back the shortcuts its names shared with the new ones.
  auto roll_back = [window, &undo, &upgrade, upgrading, &staging] {
    upgrade.Restore();
    undo.RemoveAll();
    if (!upgrading) return;
    DeleteFolderTree(staging);
    if (undo.shortcuts_removed())
      CreateInstallShortcuts(upgrade.root(), upgrade.record().Get("setup").Get("shortcut"), gc::StartMenuFolder(),
                             window->desktop_option, window->taskbar_option, window->start_menu_option,
                             gc::ShortcutHooks{});
  };
  // The usage report's fixed part is found while the files unpack; the report itself
  // still goes only at the end, with the result.
  gc::BackgroundStep usage_warmup(window->usage_warmup);
  gc::Unpacker::Result unpacked;
  {
    gc::LogPhase phase(L"unpack");
    unpacked = unpacker.Run(&record, &undo.created());
  }
  unpacker.Close();
  window->SetTip(L"");
  if (unpacked == gc::Unpacker::kFailed) {
    // Only what this install created goes, newest first: nested folders after their files,
    // and never a file or folder that was there before.
    gc::LogLine(L"unpacking failed: rolling back what this install wrote");
    roll_back();
    return gc::CodeOf(gc::InstallError::kUnpackFailed);
  }
  // From here on each step starts only when no stop was asked for.
  auto stopped = [window, &roll_back] {
    if (!window->StopRequested()) return false;
    roll_back();
    return true;
  };
  // A stopped unpack leaves the request set, so this also undoes the entries written.
  if (stopped()) return kInstallStopped;
  if (upgrading) {
    bool placed = true;
    for (const std::wstring& folder : unpacker.StagedFolders()) placed = undo.created().CreateFolders(folder) && placed;
    if (!placed || !upgrade.Swap(staging, unpacker.Staged())) {
      roll_back();
      return gc::CodeOf(gc::InstallError::kUnpackFailed);
    }
  }

  window->PostProgress(70);
  gc::ShortcutHooks shortcut_hooks;
  shortcut_hooks.set_tip = [window](const std::wstring& text) { window->SetTip(text); };
  shortcut_hooks.desktop_tip_shown = [window] { window->PostProgress(75); };
  shortcut_hooks.desktop_step_done = [window] { window->PostProgress(85); };
  gc::LogLine(L"shortcuts: desktop %d, taskbar %d, start menu %d", window->desktop_option ? 1 : 0,
              window->taskbar_option ? 1 : 0, window->start_menu_option ? 1 : 0);
  undo.BeforeShortcuts(window->configuration.Get("shortcut"));
  CreateInstallShortcuts(window->install_folder, window->configuration.Get("shortcut"), gc::StartMenuFolder(),
                         window->desktop_option, window->taskbar_option, window->start_menu_option, shortcut_hooks);
  undo.ShortcutsMade();

  if (stopped()) return kInstallStopped;
  // An archive without entries made no folder to hold the uninstaller.
  undo.created().CreateFolders(gc::WithBackslashes(window->install_folder));
  const std::wstring uninstaller = window->install_folder + L"\\unins000.exe";
  undo.created().AddFile(uninstaller, FileExists(uninstaller));
  // Registering a product whose uninstaller is missing would strand it on the machine.
  if (!upgrade.PlaceUninstaller(uninstaller) || !gc::WriteUninstaller(window, source, block_offset, record)) {
    roll_back();
    return gc::CodeOf(gc::InstallError::kUnpackFailed);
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
    gc::LogLine(L"FAILED: the folder rights could not be set safely on %ls or %ls", window->install_folder.c_str(),
                data_folder.c_str());
    roll_back();
    return gc::CodeOf(gc::InstallError::kUnpackFailed);
  }
  gc::LogLine(L"starting the \"instoptions\" commands");
  gc::StartCommands(window->install_folder, window->configuration.Get("instoptions"));

  if (stopped()) return kInstallStopped;
  window->v = 0;
  // The previous registration goes only now, as its removal took it: its values
  // (a "Version" among them) do not outlive it.
  if (upgrading) {
    RegistryKey parent;
    if (parent.Open(HKEY_LOCAL_MACHINE, gc::kUninstallKeyPath, KEY_READ | KEY_WRITE) == ERROR_SUCCESS)
      parent.DeleteSubKey(gc::kProductKeyName);
  }
  gc::Register(window, record);
  // The new version is complete and registered: the previous one's files go.
  upgrade.Commit(record);
  window->PostProgress(100);
  gc::LogLine(L"reporting the result to the statistics service");
  window->ReportUsage(0);
  window->SignalDone();
  return 0;
}
