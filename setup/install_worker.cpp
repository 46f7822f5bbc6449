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
#include "setup/install_rules.h"
#include "setup/package_file.h"
#include "setup/process_helpers.h"
#include "setup/uninstall_worker.h"
#include "unzip.h"
// After unzip.h, which it builds on.
#include "iowin32.h"

namespace gc {
namespace {

constexpr size_t kCopyBuffer = 524288;
constexpr size_t kNameBuffer = 1024;
// ZIP general purpose flags.
constexpr uLong kFlagEncrypted = 0x0001;
constexpr uLong kFlagUtf8 = 0x0800;

// A file moved aside because it was locked; deleted as soon as it can be.
std::wstring g_moved_aside;

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Backslashed(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// The absolute, normalised form of a path ("." and ".." resolved); empty on failure.
std::wstring FullPath(const std::wstring& path) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::wstring();
  std::vector<wchar_t> buffer(n + 1);
  n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (n == 0 || n >= buffer.size()) return std::wstring();
  return std::wstring(buffer.data(), n);
}

// True when `path` resolves strictly below `folder`.
bool IsInside(const std::wstring& folder, const std::wstring& path) {
  std::wstring base = FullPath(folder), full = FullPath(path);
  if (base.empty() || full.empty()) return false;
  if (base.back() != L'\\') base += L'\\';
  return full.size() > base.size() && ::CompareStringOrdinal(full.c_str(), static_cast<int>(base.size()),
                                                             base.c_str(), static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}

HANDLE OpenForWriting(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A target that cannot be opened: stop whoever holds it, then delete it or move it aside.
HANDLE OpenLockedFile(const std::wstring& path) {
  std::wstring holder;
  if (FindProcessUsingFile(path, holder)) {
    KillProcessesByName(holder);
    ::Sleep(1000);
    HANDLE file = OpenForWriting(path);
    if (file != INVALID_HANDLE_VALUE) return file;
  }
  if (!::DeleteFileW(path.c_str())) {
    std::wstring aside = path + L".old";
    MovePath(aside, path);
    g_moved_aside = aside;
  }
  return OpenForWriting(path);
}

// What this install created, so that a stopped install removes exactly that: files
// and folders that did not exist before, and the shortcuts once their step ran. A file
// that existed and was overwritten keeps its new bytes; it is not ours to delete.
class InstallUndo {
 public:
  // CreateFolderTree, noting each folder of the chain that was missing before.
  bool CreateFolders(const std::wstring& path) {
    std::vector<std::wstring> missing = MissingFolders(path);
    bool ok = CreateFolderTree(path);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
      if (Exists(*it)) created_.push_back({*it, true});
    return ok;
  }
  // Notes a file written by the install when it did not exist before (`existed`).
  void AddFile(const std::wstring& path, bool existed) {
    if (!existed) created_.push_back({path, false});
  }
  // Call right before CreateInstallShortcuts.
  void BeforeShortcuts(const JValue& shortcut) {
    shortcut_ = shortcut;
    menu_missing_ = MissingFolders(StartMenuFolder());
  }
  void ShortcutsMade() { shortcuts_made_ = true; }

  // Removes what was noted, newest first; folders only when they are empty.
  void RemoveAll() {
    if (shortcuts_made_) {
      RemoveInstallShortcuts(shortcut_, ShortcutHooks{});
      for (const std::wstring& folder : menu_missing_) ::RemoveDirectoryW(folder.c_str());
    }
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      if (it->folder)
        ::RemoveDirectoryW(it->path.c_str());
      else
        ::DeleteFileW(it->path.c_str());
    }
  }

 private:
  struct Created {
    std::wstring path;
    bool folder;
  };

  // The path and its missing parents, deepest first.
  static std::vector<std::wstring> MissingFolders(std::wstring path) {
    std::vector<std::wstring> missing;
    while (!path.empty() && !Exists(path)) {
      missing.push_back(path);
      size_t slash = path.find_last_of(L'\\');
      if (slash == std::wstring::npos) break;
      path.resize(slash);
    }
    return missing;
  }

  std::vector<Created> created_;
  JValue shortcut_;
  std::vector<std::wstring> menu_missing_;
  bool shortcuts_made_ = false;
};

class Unpacker {
 public:
  enum Result { kDone, kFailed, kStopped };

  // `archive` and `archive_size`: the bytes of the archive `zip` reads.
  Unpacker(WorkContext* window, unzFile zip, const char* archive, size_t archive_size, JValue* record,
           InstallUndo* undo)
      : window_(window), zip_(zip), archive_(archive), archive_size_(archive_size), record_(record), undo_(undo) {}

  Result Run() {
    // Only the end of the list ends the unpack: a directory entry that cannot be read
    // would otherwise drop every entry after it from an install that reports success.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip_, &global) != UNZ_OK) return kFailed;
    if (global.number_entry == 0) return kDone;
    if (unzGoToFirstFile(zip_) != UNZ_OK) return kFailed;
    int next = UNZ_OK;
    do {
      // Between entries no file is open: the safe point for a stop.
      if (window_->StopRequested()) return kStopped;
      if (!UnpackEntry()) return kFailed;
    } while ((next = unzGoToNextFile(zip_)) == UNZ_OK);
    return next == UNZ_END_OF_LIST_OF_FILE ? kDone : kFailed;
  }

 private:
  void Append(const char* list, int* count, const std::wstring& path) {
    TextPool pool;
    std::string utf8 = ToNarrow(path.c_str(), pool);
    record_->Member(list).Item((*count)++) = Base64EncodeBytes(utf8.data(), utf8.size());
  }

  bool UnpackEntry() {
    const std::wstring& folder = window_->install_folder;
    char raw_name[kNameBuffer] = {};
    unz_file_info64 info{};
    // One byte short of the buffer so a name of 1024 bytes or more still ends with NUL.
    if (unzGetCurrentFileInfo64(zip_, &info, raw_name, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    if (!LocalHeaderAgrees(info)) return false;
    TextPool pool;
    // Bit 11: the name is UTF-8; without it, the ANSI code page older packages rely on.
    const unsigned code_page = (info.flag & kFlagUtf8) ? kCodePageUtf8 : kCodePageAnsi;
    std::wstring name = TrimWhiteSpace(ToWide(raw_name, pool, code_page));
    if (name.empty()) return false;
    window_->SetTip(InstallTipText(folder, name));
    // Nothing is ever written outside the install folder, and nothing under a name
    // Windows would alter or treat as a device or a stream.
    if (!IsSafeEntryName(name) || !IsWindowsEntryName(name) || !IsInside(folder, folder + L"\\" + name))
      return false;

    if (name.back() == L'/') {
      name.pop_back();
      return MakeFolder(name);
    }

    const std::wstring full = folder + L"\\" + name;
    size_t slash = name.find_last_of(L"/\\");
    if (slash == std::wstring::npos) {
      if (!undo_->CreateFolders(Backslashed(folder))) return false;
      Append("folders", &folders_, folder);
    } else if (!MakeFolder(name.substr(0, slash))) {
      return false;
    }

    // An entry that cannot be read is a failed install, never a file quietly left out.
    if ((info.flag & kFlagEncrypted) || unzOpenCurrentFile(zip_) != UNZ_OK) return false;
    // Windows form for the file system and the holder lookup; the record keeps the name as built.
    const std::wstring target = Backslashed(full);
    const bool existed = Exists(target);
    HANDLE file = OpenForWriting(target);
    if (file == INVALID_HANDLE_VALUE) file = OpenLockedFile(target);
    if (file == INVALID_HANDLE_VALUE) {
      unzCloseCurrentFile(zip_);
      return false;
    }
    bool ok = true;
    uint64_t total = 0;
    std::vector<char> buffer(kCopyBuffer);
    for (;;) {
      int read = unzReadCurrentFile(zip_, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (read == 0) break;
      if (read < 0) {  // a damaged entry
        ok = false;
        break;
      }
      DWORD written = 0;
      if (!::WriteFile(file, buffer.data(), static_cast<DWORD>(read), &written, nullptr) ||
          written != static_cast<DWORD>(read)) {
        ok = false;
        break;
      }
      total += static_cast<uint64_t>(read);
    }
    ::CloseHandle(file);
    // Damaged data can end the compressed stream early; the CRC is only checked on close
    // when the whole entry came out, so a short entry is a failure of its own.
    if (total != info.uncompressed_size) ok = false;
    if (unzCloseCurrentFile(zip_) != UNZ_OK) ok = false;
    if (!g_moved_aside.empty() && Exists(g_moved_aside)) {
      if (::DeleteFileW(g_moved_aside.c_str())) g_moved_aside.clear();
    }
    if (!ok) {
      // Not in the record, so the rollback would miss it: a corrupt file never stays.
      ::DeleteFileW(target.c_str());
      return false;
    }
    Append("files", &files_, full);
    undo_->AddFile(target, existed);
    return true;
  }

  // Creates the folder `relative` (below the install folder, "/" or "\\" separated) with
  // whatever parents are missing: archives without directory entries name only files.
  // The record gets each missing parent, outermost first, then the folder itself, so the
  // uninstaller's last-to-first removal takes nested folders away.
  bool MakeFolder(const std::wstring& relative) {
    const std::wstring& folder = window_->install_folder;
    std::vector<std::wstring> missing;
    for (size_t at = relative.find_first_of(L"/\\"); at != std::wstring::npos;
         at = relative.find_first_of(L"/\\", at + 1)) {
      std::wstring parent = folder + L"\\" + relative.substr(0, at);
      if (!Exists(Backslashed(parent))) missing.push_back(parent);
    }
    const std::wstring path = folder + L"\\" + relative;
    if (!undo_->CreateFolders(Backslashed(path))) return false;
    for (const std::wstring& parent : missing) Append("folders", &folders_, parent);
    Append("folders", &folders_, path);
    return true;
  }

  // The CRC covers the data, not the name: one flipped bit in the central directory would
  // install a good file under another name. The local header keeps a second copy of the
  // name and of the flags that decide how it reads; both copies must agree.
  bool LocalHeaderAgrees(const unz_file_info64& info) const {
    const uint64_t central = unzGetOffset64(zip_);
    const uint64_t name_size = info.size_filename;
    if (central == 0 || central + 46 + name_size > archive_size_) return false;
    const char* c = archive_ + central;
    if (LoadLe32(c) != 0x02014b50) return false;
    const uint64_t local = LoadLe32(c + 42);
    if (local == 0xFFFFFFFFu) return true;  // ZIP64: the offset lives in an extra field
    if (local + 30 + name_size > archive_size_) return false;
    const char* l = archive_ + local;
    auto le16 = [](const char* p) { return static_cast<unsigned>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8); };
    return LoadLe32(l) == 0x04034b50 && le16(l + 26) == name_size &&
           std::memcmp(l + 30, c + 46, static_cast<size_t>(name_size)) == 0 &&
           ((le16(l + 6) ^ le16(c + 8)) & (kFlagUtf8 | kFlagEncrypted)) == 0;
  }

  WorkContext* window_;
  unzFile zip_;
  const char* archive_;
  size_t archive_size_;
  JValue* record_;
  InstallUndo* undo_;
  int files_ = 0;
  int folders_ = 0;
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
  if (key.Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PintoraGC") ==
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

int InstallThread(CHThread*, void* window) {
  gc::WorkContext* context = static_cast<gc::WorkContext*>(window);
  int code = RunInstall(context);
  if (code != 0 && code != kInstallStopped) {
    context->ReportUsage(code);
    context->PostFailed(code);
  }
  return code;
}

int RunInstall(gc::WorkContext* window) {
  if (window->StopRequested()) return kInstallStopped;
  DWORD previous_version = 0;
  std::wstring previous = ReadPreviousInstall(&previous_version);
  if (!previous.empty() && gc::Exists(previous)) {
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
  std::string file;
  if (!ReadWholeFile(own, file)) return 2;
  window->SetTip(L"正在释放安装包...");
  window->PostProgress(55);
  size_t archive_offset = 0, archive_length = 0;
  int code = gc::LocateInstallerArchive(file, block_offset, &archive_offset, &archive_length);
  if (code != 0) return code;

  // "%s\\%016I64X%s" with the temporary folder, a unique number and ".zip".
  uint64_t unique = NewUniqueNumber();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%08X%08X", static_cast<unsigned>(unique >> 32), static_cast<unsigned>(unique));
  const std::wstring temp = GetTempFolder() + L"\\" + std::wstring(hex, hex + 16) + L".zip";
  if (!WriteFileRange(temp, archive_offset, file, archive_length)) return 6;

  window->PostProgress(60);
  JValue record;
  window->SetTip(L"正在安装，请稍后...");
  zlib_filefunc64_def functions;
  fill_win32_filefunc64W(&functions);
  unzFile zip = unzOpen2_64(temp.c_str(), &functions);
  if (!zip) {
    ::DeleteFileW(temp.c_str());
    return 7;
  }
  gc::InstallUndo undo;
  gc::Unpacker::Result unpacked = gc::Unpacker(window, zip, file.data() + archive_offset, archive_length, &record, &undo).Run();
  unzClose(zip);
  ::DeleteFileW(temp.c_str());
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
  gc::ShortcutHooks hooks;
  hooks.set_tip = [window](const std::wstring& text) { window->SetTip(text); };
  hooks.desktop_tip_shown = [window] { window->PostProgress(75); };
  hooks.desktop_step_done = [window] { window->PostProgress(85); };
  undo.BeforeShortcuts(window->configuration.Get("shortcut"));
  CreateInstallShortcuts(window->install_folder, window->configuration.Get("shortcut"), window->desktop_option,
                         window->taskbar_option, window->start_menu_option, hooks);
  undo.ShortcutsMade();

  if (stopped()) return kInstallStopped;
  const std::wstring uninstaller = window->install_folder + L"\\unins000.exe";
  const bool had_uninstaller = gc::Exists(uninstaller);
  undo.AddFile(uninstaller, had_uninstaller);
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
  gc::StartCommands(window->install_folder, window->configuration.Get("instoptions"));
  GrantEveryoneFullAccess(window->install_folder);
  GrantEveryoneFullAccess(data_folder);

  if (stopped()) return kInstallStopped;
  window->v = 0;
  gc::Register(window);
  window->PostProgress(100);
  window->ReportUsage(0);
  window->SignalDone();
  return 0;
}
