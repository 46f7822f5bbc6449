#include "setup/unpacker.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/base64.h"
#include "base/file_util.h"
#include "base/text.h"
#include "base/thread.h"
#include "setup/install_log.h"
#include "setup/install_rules.h"
#include "setup/package_block.h"
#include "setup/uninstall_record.h"
#include "setup/zip_format.h"
#include "setup/zip_io.h"
#include "unzip.h"

namespace gc {
namespace {

constexpr size_t kCopyBuffer = 524288;
constexpr size_t kNameBuffer = 1024;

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

// Names one file the way Windows does: full path, case ignored.
std::wstring PathKeyOf(const std::wstring& path) {
  std::wstring key = path;
  if (!key.empty()) ::CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

}  // namespace

struct Unpacker::Archive {
  Archive(ByteSource* source, uint64_t offset, uint64_t length) : window(source, offset, length) {}
  ZipWindow window;
  // The header bytes minizip reads too, for the local header checks.
  std::unique_ptr<ZipStream> headers;
  unzFile zip = nullptr;
  bool empty = false;  // an archive without entries, which minizip cannot open
};

struct Unpacker::Entry {
  unz64_file_pos position{};
  unz_file_info64 info{};
  std::wstring name;  // as read, trimmed
};

struct Unpacker::Job {
  unz64_file_pos position{};
  uint64_t size = 0;
  std::wstring full;    // as the record keeps it
  std::wstring target;  // Windows form
  std::wstring tip;
  bool existed = false;  // set by the writer that wrote it
  bool written = false;
};

// The threads that write the queued files. Inflating is most of an install's time, so
// each writer reads the archive file through a minizip view of its own and takes the
// next file in archive order until none is left, one fails or a stop is asked for.
class Unpacker::Writers {
 public:
  explicit Writers(Unpacker& unpacker) : unpacker_(unpacker) {}

  Result Run(int count) {
    std::vector<std::unique_ptr<CHThread>> threads;
    for (int i = 1; i < count; ++i) {
      auto thread = std::make_unique<CHThread>();
      if (thread->Start([this](CHThread*) { Work(); })) threads.push_back(std::move(thread));
    }
    Work();
    for (auto& thread : threads) thread->Join();
    if (failed_.load()) return kFailed;
    return stopped_.load() ? kStopped : kDone;
  }

 private:
  void Work() {
    unzFile zip = unpacker_.archive_->window.Open();
    if (!zip) {
      failed_.store(true);
      return;
    }
    // One buffer for every file of this writer: a fresh zeroed one each time costs page faults.
    std::vector<char> buffer(kCopyBuffer);
    const UnpackHooks& hooks = unpacker_.hooks_;
    while (!failed_.load() && !stopped_.load()) {
      const size_t at = next_.fetch_add(1);
      if (at >= unpacker_.jobs_.size()) break;
      Job& job = unpacker_.jobs_[at];
      {
        // Under one lock, so no writer starts a file after the tip that asked for a stop.
        gc::AutoLock hold(tip_lock_);
        if (hooks.stop_requested && hooks.stop_requested()) {
          stopped_.store(true);
          break;
        }
        if (hooks.set_tip) hooks.set_tip(job.tip);
      }
      if (!Write(zip, job, buffer)) failed_.store(true);
    }
    unzClose(zip);
  }

  bool Write(unzFile zip, Job& job, std::vector<char>& buffer) {
    // An entry that cannot be read is a failed install, never a file quietly left out.
    if (unzGoToFilePos64(zip, &job.position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
      LogLine(L"FAILED: the archive entry for %ls cannot be read", job.target.c_str());
      return false;
    }
    HANDLE file = OpenForWriting(job.target);
    // Creating "always" tells whether a file was there; only a failed open asks separately.
    bool existed = file != INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ALREADY_EXISTS;
    // Only a file held by someone goes to the locked-file rule, which ends processes and
    // moves files aside; a path the system refuses fails here.
    if (file == INVALID_HANDLE_VALUE && IsHeldError(::GetLastError())) {
      existed = FileExists(job.target);
      // The rule ends processes and moves files aside: one writer at a time.
      gc::AutoLock hold(locked_lock_);
      const UnpackHooks& hooks = unpacker_.hooks_;
      file = hooks.open_locked ? hooks.open_locked(job.target)
                                : unpacker_.locked_files_.OpenLockedTarget(job.target, unpacker_.folder_);
    }
    if (file == INVALID_HANDLE_VALUE) {
      LogError(L"creating " + job.target, ::GetLastError());
      unzCloseCurrentFile(zip);
      return false;
    }
    bool ok = true;
    uint64_t total = 0;
    for (;;) {
      int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (read == 0) break;
      if (read < 0) {  // a damaged entry
        LogLine(L"FAILED: damaged archive entry for %ls (unzip error %d)", job.target.c_str(), read);
        ok = false;
        break;
      }
      DWORD written = 0;
      const BOOL wrote = ::WriteFile(file, buffer.data(), static_cast<DWORD>(read), &written, nullptr);
      if (!wrote || written != static_cast<DWORD>(read)) {
        // A short write without an error is a full disk.
        LogError(L"writing " + job.target, wrote ? ERROR_HANDLE_DISK_FULL : ::GetLastError());
        ok = false;
        break;
      }
      total += static_cast<uint64_t>(read);
    }
    ::CloseHandle(file);
    // Damaged data can end the compressed stream early; the CRC is only checked on close
    // when the whole entry came out, so a short entry is a failure of its own.
    if (ok && total != job.size) {
      LogLine(L"FAILED: damaged archive entry for %ls (%llu of %llu bytes)", job.target.c_str(),
              static_cast<unsigned long long>(total), static_cast<unsigned long long>(job.size));
      ok = false;
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK && ok) {
      LogLine(L"FAILED: damaged archive entry for %ls (CRC check)", job.target.c_str());
      ok = false;
    }
    {
      gc::AutoLock hold(locked_lock_);
      unpacker_.locked_files_.DeleteMovedAside();
    }
    if (!ok) {
      // Not in the record, so a rollback would miss it: a corrupt file never stays.
      ::DeleteFileW(job.target.c_str());
      return false;
    }
    job.existed = existed;
    job.written = true;
    LogLine(L"wrote %ls (%llu bytes)", job.target.c_str(), static_cast<unsigned long long>(total));
    return true;
  }

  Unpacker& unpacker_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stopped_{false};
  CHLock tip_lock_;
  CHLock locked_lock_;
};

Unpacker::Unpacker(std::wstring folder, UnpackHooks hooks) : folder_(std::move(folder)), hooks_(std::move(hooks)) {}

Unpacker::~Unpacker() { Close(); }

bool Unpacker::Open(ByteSource& source, uint64_t offset, uint64_t length) {
  Close();
  const uint64_t size = source.Size();
  if (offset > size || length > size - offset) return false;
  auto archive = std::make_unique<Archive>(&source, offset, length);
  archive->headers = archive->window.NewStream();
  archive->zip = archive->window.Open();
  // An archive without entries is only its end record; at offset 0 minizip's search
  // for that record cannot tell it from "not found".
  if (!archive->zip) {
    if (length > kZipEndRecordSize + kZipMaxComment) return false;
    std::string bytes(static_cast<size_t>(length), '\0');
    if (!archive->headers->ReadAt(0, &bytes[0], bytes.size()) || !IsEmptyArchive(bytes.data(), bytes.size()))
      return false;
    archive->empty = true;
  }
  archive_ = std::move(archive);
  return true;
}

void Unpacker::Close() {
  if (archive_ && archive_->zip) unzClose(archive_->zip);
  archive_.reset();
  checked_.clear();
}

Unpacker::Result Unpacker::Run(JValue* record, CreatedItems* created) {
  if (!archive_) return kFailed;
  if (archive_->empty) return kDone;
  record_ = record;
  created_ = created;
  files_ = folders_ = 0;
  jobs_.clear();
  known_folders_.clear();
  staged_folders_.clear();
  staged_places_.clear();
  file_keys_.clear();
  folder_keys_.clear();
  repeated_file_ = false;
  // Every entry is checked and every folder made before the first file is written.
  if (!checked_.empty()) {
    // The archive is held without write sharing: what Check read is still what lies there.
    const std::vector<Entry> checked = std::move(checked_);
    checked_.clear();
    for (const Entry& entry : checked) {
      if (hooks_.stop_requested && hooks_.stop_requested()) return kStopped;
      if (!PlanEntry(&entry)) return kFailed;
    }
  } else {
    unzFile zip = archive_->zip;
    // Only the end of the list ends the unpack: a directory entry that cannot be read
    // would otherwise drop every entry after it from an install that reports success.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return kFailed;
    if (global.number_entry == 0) return kDone;
    if (unzGoToFirstFile(zip) != UNZ_OK) return kFailed;
    int next = UNZ_OK;
    do {
      if (hooks_.stop_requested && hooks_.stop_requested()) return kStopped;
      if (!PlanEntry(nullptr)) return kFailed;
    } while ((next = unzGoToNextFile(zip)) == UNZ_OK);
    if (next != UNZ_END_OF_LIST_OF_FILE) return kFailed;
  }
  Result result = WriteFiles();
  // Whatever came out, written files are noted for a rollback.
  for (const Job& job : jobs_) {
    if (!job.written) continue;
    Append("files", &files_, job.full);
    // Staged files go with their staging folder.
    if (staging_.empty()) created_->AddFile(job.target, job.existed);
  }
  return result;
}

bool Unpacker::MakeFolderOnDisk(const std::wstring& place, const std::wstring& relative) {
  if (staging_.empty()) return created_->CreateFolders(place);
  // Staged: the folder is made in the staging folder now and in its place at the swap.
  staged_places_.push_back(place);
  return CreateFolderTree(WithBackslashes(relative.empty() ? staging_ : staging_ + L"\\" + relative));
}

std::vector<std::pair<std::wstring, std::wstring>> Unpacker::Staged() const {
  std::vector<std::pair<std::wstring, std::wstring>> staged;
  std::unordered_set<std::wstring> places;
  // The last entry of a name wins; it wrote the same staged file.
  for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
    if (!it->written) continue;
    const std::wstring place = WithBackslashes(it->full);
    if (places.insert(PathKeyOf(place)).second) staged.emplace_back(it->target, place);
  }
  std::reverse(staged.begin(), staged.end());
  return staged;
}

namespace {

// The current entry's header and its name (read as the entry says, UTF-8 or the ANSI code
// page, and trimmed). False when the header cannot be read or disagrees with its local
// copy, or the name is empty, cut, would leave `folder` or cannot be a Windows name.
bool ReadEntry(unzFile zip, ZipStream& headers, const std::wstring& folder, unz_file_info64* info,
               std::wstring* name) {
  char raw_name[kNameBuffer] = {};
  // One byte short of the buffer so a name of 1024 bytes or more still ends with NUL.
  if (unzGetCurrentFileInfo64(zip, info, raw_name, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  if (!LocalHeaderAgrees(headers, unzGetOffset64(zip), info->size_filename)) return false;
  if (info->size_filename >= kNameBuffer - 1) return false;  // a cut name is not the entry's name
  TextPool pool;
  // Bit 11: the name is UTF-8; without it, the ANSI code page older packages rely on.
  const unsigned code_page = (info->flag & kZipFlagUtf8) ? kCodePageUtf8 : kCodePageAnsi;
  *name = TrimWhiteSpace(ToWide(raw_name, pool, code_page));
  // Nothing is ever written outside the folder, and nothing under a name Windows would
  // alter or treat as a device or a stream.
  return !name->empty() && IsSafeEntryName(*name) && IsWindowsEntryName(*name) &&
         IsInside(folder, folder + L"\\" + *name);
}

}  // namespace

bool Unpacker::ReadCurrentEntry(Entry* entry) {
  return ReadEntry(archive_->zip, *archive_->headers, folder_, &entry->info, &entry->name) &&
         unzGetFilePos64(archive_->zip, &entry->position) == UNZ_OK;
}

bool Unpacker::Check(uint64_t* payload_bytes) {
  checked_.clear();
  if (!archive_) return false;
  if (archive_->empty) return true;
  unzFile zip = archive_->zip;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return false;
  if (global.number_entry == 0) return true;
  if (unzGoToFirstFile(zip) != UNZ_OK) return false;
  std::vector<Entry> entries;
  int next = UNZ_OK;
  do {
    Entry entry;
    if (!ReadCurrentEntry(&entry)) return false;
    const unz_file_info64& info = entry.info;
    const std::wstring& name = entry.name;
    const bool folder = name.back() == L'/' || name.back() == L'\\';
    if (folder_.size() + 1 + name.size() >= (folder ? MAX_PATH - 12 : MAX_PATH)) return false;
    if (!folder) {
      if ((info.flag & kZipFlagEncrypted) || (info.compression_method != 0 && info.compression_method != Z_DEFLATED))
        return false;
      *payload_bytes += info.uncompressed_size;
    }
    entries.push_back(std::move(entry));
  } while ((next = unzGoToNextFile(zip)) == UNZ_OK);
  if (next != UNZ_END_OF_LIST_OF_FILE) return false;
  checked_ = std::move(entries);
  return true;
}

Unpacker::Result Unpacker::WriteFiles() {
  if (jobs_.empty()) return kDone;

  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  int count = std::min<int>(kMaxWriters, static_cast<int>(std::max<DWORD>(1, system.dwNumberOfProcessors)));
  // A file named twice must be written in archive order: the last entry wins.
  if (repeated_file_ || jobs_.size() < 2) count = 1;
  Writers writers(*this);
  return writers.Run(count);
}

void Unpacker::Append(const char* list, int* count, const std::wstring& path) {
  TextPool pool;
  std::string utf8 = ToNarrow(path.c_str(), pool);
  record_->Member(list).Item((*count)++) = Base64EncodeBytes(utf8.data(), utf8.size());
}

namespace {

// Names one file or folder the way Windows does: full path, case ignored.
std::wstring PathKey(const std::wstring& path) {
  std::wstring key = FullPath(path);
  if (!key.empty()) ::CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

}  // namespace

bool Unpacker::NoteFolder(const std::wstring& path) {
  std::wstring key = PathKey(path);
  if (key.empty() || file_keys_.count(key)) return false;
  folder_keys_.insert(std::move(key));
  return true;
}

bool Unpacker::PlanEntry(const Entry* checked) {
  Entry read;
  const Entry* entry = checked;
  if (!entry && ReadCurrentEntry(&read)) entry = &read;
  if (entry && CheckAndPlanEntry(*entry)) return true;
  // The log names the entry as the archive spells it.
  if (checked) unzGoToFilePos64(archive_->zip, &checked->position);
  char raw_name[kNameBuffer] = {};
  unz_file_info64 info{};
  unzGetCurrentFileInfo64(archive_->zip, &info, raw_name, kNameBuffer - 1, nullptr, 0, nullptr, 0);
  TextPool pool;
  LogLine(L"FAILED: archive entry \"%ls\" is refused (unreadable, encrypted, unsafe name or path conflict)",
          ToWide(raw_name, pool, (info.flag & kZipFlagUtf8) ? kCodePageUtf8 : kCodePageAnsi));
  return false;
}

bool Unpacker::CheckAndPlanEntry(const Entry& entry) {
  const unz_file_info64& info = entry.info;
  std::wstring name = entry.name;

  // Some writers end folder entries with the Windows separator.
  if (name.back() == L'/' || name.back() == L'\\') {
    if (hooks_.set_tip) hooks_.set_tip(InstallTipText(folder_, name));
    name.pop_back();
    return MakeFolder(name);
  }

  const std::wstring full = folder_ + L"\\" + name;
  // Every file is opened, replaced and moved aside by plain Windows paths: one that does
  // not fit MAX_PATH cannot be written, nor taken back by a rollback.
  if (full.size() >= MAX_PATH) return false;
  size_t slash = name.find_last_of(L"/\\");
  if (slash == std::wstring::npos) {
    const std::wstring windows_folder = WithBackslashes(folder_);
    if (!known_folders_.count(windows_folder)) {
      if (!MakeFolderOnDisk(windows_folder, L"") || !NoteFolder(windows_folder)) return false;
      known_folders_.insert(windows_folder);
    }
    Append("folders", &folders_, folder_);
  } else if (!MakeFolder(name.substr(0, slash))) {
    return false;
  }

  if (info.flag & kZipFlagEncrypted) return false;
  Job job;
  job.position = entry.position;
  job.size = info.uncompressed_size;
  job.full = full;
  // Windows form for the file system and the holder lookup; the record keeps the name as built.
  job.target = WithBackslashes(full);
  if (!staging_.empty()) {
    job.target = WithBackslashes(staging_ + L"\\" + name);
    const std::wstring parent = job.target.substr(0, job.target.find_last_of(L'\\'));
    if (!staged_folders_.count(parent)) {
      if (!CreateFolderTree(parent)) return false;
      staged_folders_.insert(parent);
    }
  }
  job.tip = InstallTipText(folder_, name);
  std::wstring key = PathKey(job.target);
  // A path that is a file and a folder at once would make one of them land elsewhere.
  if (key.empty() || folder_keys_.count(key)) return false;
  if (!file_keys_.insert(std::move(key)).second) repeated_file_ = true;
  jobs_.push_back(std::move(job));
  return true;
}

// Archives without directory entries name only files, so every missing parent is made
// here. The record gets each missing parent, outermost first, then the folder itself,
// so the uninstaller's last-to-first removal takes nested folders away.
bool Unpacker::MakeFolder(const std::wstring& relative) {
  const std::wstring path = folder_ + L"\\" + relative;
  // A folder must leave room for an 8.3 name inside it, as CreateDirectory requires.
  if (path.size() >= MAX_PATH - 12) return false;
  // Entries of one folder follow each other: a folder made or found once is not looked
  // up again (its parents are there too, so none of them is missing).
  if (known_folders_.count(WithBackslashes(path))) {
    Append("folders", &folders_, path);
    return true;
  }
  std::vector<std::wstring> missing;
  for (size_t at = relative.find_first_of(L"/\\"); at != std::wstring::npos;
       at = relative.find_first_of(L"/\\", at + 1)) {
    std::wstring parent = folder_ + L"\\" + relative.substr(0, at);
    if (!FileExists(WithBackslashes(parent))) missing.push_back(parent);
  }
  if (!MakeFolderOnDisk(WithBackslashes(path), relative)) return false;
  for (const std::wstring& parent : missing) Append("folders", &folders_, parent);
  Append("folders", &folders_, path);
  for (size_t at = relative.find_first_of(L"/\\"); at != std::wstring::npos; at = relative.find_first_of(L"/\\", at + 1)) {
    const std::wstring parent = WithBackslashes(folder_ + L"\\" + relative.substr(0, at));
    if (!NoteFolder(parent)) return false;
    known_folders_.insert(parent);
  }
  if (!NoteFolder(WithBackslashes(path))) return false;
  known_folders_.insert(WithBackslashes(path));
  return true;
}

}  // namespace gc
