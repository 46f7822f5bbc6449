#include "setup/uninstall_worker.h"

#include <windows.h>

#include <memory>
#include <unordered_set>

#include "base/base64.h"
#include "base/file_util.h"
#include "base/registry.h"
#include "base/shortcut.h"
#include "base/text.h"
#include "base/thread.h"
#include "setup/package_file.h"
#include "setup/previous_install.h"
#include "setup/process_helpers.h"
#include "setup/startup_settings.h"

namespace gc {
namespace {

constexpr wchar_t kEmulatorUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PintoraAVM";
constexpr wchar_t kCompanyKey[] = L"SOFTWARE\\Corvale";
constexpr wchar_t kProductKey[] = L"SOFTWARE\\Corvale\\PintoraGC";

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

bool StartProcess(const std::wstring& commandLine, PROCESS_INFORMATION* info) {
  std::wstring line = commandLine;  // CreateProcessW may write into its command line
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return ::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, info) != 0;
}

}  // namespace

std::wstring DecodeRecordPath(const JValue& value) {
  TextPool pool;
  std::string bytes = Base64DecodeBytes(value.ToText());
  return ToWide(bytes.c_str(), pool);
}

}  // namespace gc

void StopEmulatorProcesses() {
  static const wchar_t* const kNames[] = {L"PintoraAVM.exe", L"VBoxSVC.exe",    L"VBoxManage.exe",
                                          L"VBoxHeadless.exe", L"VirtualBox.exe", L"adb.exe"};
  gc::ProcessTable table;
  for (const wchar_t* name : kNames) {
    std::wstring found;
    if (table.FindUsing(name, found)) {
      KillProcessesByName(found);
      ::Sleep(500);
      table.Refresh();
    }
  }
}

void DeleteInstalledFiles(const JValue& record, const std::wstring& root) {
  const JValue& files = record.Get("files");
  // One look at the processes for the whole pass, taken at the first program file and
  // again after each process ended.
  std::unique_ptr<gc::ProcessTable> table;
  for (int i = 0; i < files.Size(); ++i) {
    const std::wstring path = gc::WithBackslashes(gc::DecodeRecordPath(files.Get(i)));
    size_t dot = path.find_last_of(L'.');
    size_t slash = path.find_last_of(L'\\');
    std::wstring extension = (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
                                 ? path.substr(dot) : std::wstring();
    if (extension == L".exe" || extension == L".dll") {
      if (!table) table = std::make_unique<gc::ProcessTable>();
      std::wstring found;
      if (table->FindUsing(path, found)) {
        KillProcessesByName(found);
        ::Sleep(100);
        table->Refresh();
      }
    }
    ::DeleteFileW(path.c_str());
  }
  DeletePath(root + L"\\unins000.exe");
  // A folder is listed once per file it held. One that could not be removed (only an
  // empty folder goes) is tried again only after something inside it went.
  const JValue& folders = record.Get("folders");
  std::unordered_set<std::wstring> held;
  for (int i = folders.Size() - 1; i >= 0; --i) {
    const std::wstring path = gc::WithBackslashes(gc::DecodeRecordPath(folders.Get(i)));
    if (held.count(path)) continue;
    if (!::RemoveDirectoryW(path.c_str())) {
      held.insert(path);
      continue;
    }
    for (size_t at = path.find_last_of(L'\\'); at != std::wstring::npos && at > 0; at = path.find_last_of(L'\\', at - 1))
      held.erase(path.substr(0, at));
  }
  // Only an empty root goes; a folder that still holds something is left alone.
  ::RemoveDirectoryW(root.c_str());
}

bool RunUninstall(gc::WorkContext* window, const std::wstring& uninstallerPath) {
  const bool proper = uninstallerPath.empty();
  std::wstring path = proper ? GetModulePath() : uninstallerPath;
  gc::PackageBlock block;
  if (!ReadPackageBlock(path, &block)) return false;
  JValue record;
  if (!gc::ParsePackageConfig(block.config, &record)) return false;
  std::wstring root = gc::DecodeRecordPath(record.Get("setup").Get("root"));
  if (root.empty()) return false;
  // An upgrade killed halfway is finished or undone before anything is removed.
  gc::RecoverInterruptedUpgrade(root);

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
    if (key.Open(HKEY_CURRENT_USER, gc::kProductKey, KEY_READ) == ERROR_SUCCESS) {
      DWORD channel = 0;
      if (key.ReadDword(L"Channel", &channel) == ERROR_SUCCESS && channel != 0)
        window->c = static_cast<int32_t>(channel);
      downloadPath = gc::ReadShortString(key, L"DownloadPath");
    }
  }
  if (window->mode == 0) gc::DeleteSubKeyOf(HKEY_CURRENT_USER, gc::kCompanyKey, L"PintoraGC");

  window->SetTip(L"正在卸载组件");
  const JValue& commands = record.Get("uninstrun");
  if (window->mode == 0 && commands.Kind() == JValue::kArray) {
    TextPool pool;
    for (int i = 0; i < commands.Size(); ++i) {
      std::wstring line = root + L"\\" + ToWide(commands.Get(i).ToText(), pool);
      PROCESS_INFORMATION info{};
      if (!gc::StartProcess(line, &info)) continue;
      gc::WaitPumpingWindow(info.hProcess, window->window());
      ::CloseHandle(info.hThread);
      ::CloseHandle(info.hProcess);
    }
  }

  gc::ShortcutHooks hooks;
  hooks.set_tip = [window](const std::wstring& text) { window->SetTip(text); };
  RemoveInstallShortcuts(record.Get("setup").Get("shortcut"), hooks);

  StopEmulatorProcesses();

  window->SetTip(L"正在删除文件...");
  {
    CHThread deleter;
    JValue files = record;  // the thread works on its own copy
    if (deleter.Start([files, root](CHThread*) { DeleteInstalledFiles(files, root); }))
      deleter.WaitPumping();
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
        std::wstring data = GetGameDataFolder();
        if (FileExists(data)) DeleteFolderTree(data);
        if (!downloadPath.empty()) {
          for (const wchar_t* sub : {L"\\APK", L"\\Emulator"}) {
            std::wstring folder = gc::Replace(downloadPath + sub, L"\\\\", L"\\");
            if (FileExists(folder)) DeleteFolderTree(folder);
          }
        }
        line = L"\"" + emulator + L"\" /udeletedata";
      } else {
        line = L"\"" + emulator + L"\" /ureservedata";
      }
      RunElevatedAndWait(line);
    }
  }

  window->SetTip(L"正在清理注册表...");
  gc::DeleteSubKeyOf(HKEY_LOCAL_MACHINE, gc::kUninstallKeyPath, L"PintoraGC");

  if (proper) {
    window->ReportUsage(0);
    window->FinishWork();
  }
  return true;
}
