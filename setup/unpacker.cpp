#include "setup/unpacker.h"

#include "setup/install_log.h"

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
#include "setup/process_helpers.h"
#include "setup/temp_archive.h"
#include "setup/uninstall_record.h"
#include "unzip.h"

namespace gc {
namespace {

constexpr size_t kCopyBuffer = 524288;
constexpr size_t kNameBuffer = 1024;
// ZIP general purpose flags.
constexpr uLong kFlagEncrypted = 0x0001;
constexpr uLong kFlagUtf8 = 0x0800;

// A file moved aside because it was locked; deleted as soon as it can be.
std::wstring g_moved_aside;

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

// Why an open for writing fails when the file is there but someone holds it (open without
// sharing, mapped, read-only or locked); anything else is not cured by the locked-file rule.
bool IsHeldError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_USER_MAPPED_FILE;
}

// Names one file the way Windows does: full path, case ignored.
std::wstring PathKeyOf(const std::wstring& path) {
  std::wstring key = path;
  if (!key.empty()) ::CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

// The path and its missing parents, deepest first.
std::vector<std::wstring> MissingFolders(std::wstring path) {
  std::vector<std::wstring> missing;
  while (!path.empty() && !FileExists(path)) {
    missing.push_back(path);
    size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) break;
    path.resize(slash);
  }
  return missing;
}

unsigned Le16(const char* p) {
  return static_cast<unsigned>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

// Minizip's table of stream functions, taken from a class's static members of those names.
template <class Files>
zlib_filefunc64_def FunctionsOf(voidpf opaque) {
  zlib_filefunc64_def f{};
  f.zopen64_file = Files::Open;
  f.zread_file = Files::Read;
  f.zwrite_file = Files::Write;
  f.ztell64_file = Files::Tell;
  f.zseek64_file = Files::Seek;
  f.zclose_file = Files::Close;
  f.zerror_file = Files::Error;
  f.opaque = opaque;
  return f;
}

// The system's file functions for minizip, reading the archive beside the install's own
// delete-on-close handle on it (see OpenSharedForReading).
class SharedFiles {
 public:
  static zlib_filefunc64_def Functions() { return FunctionsOf<SharedFiles>(nullptr); }

 private:
  friend zlib_filefunc64_def FunctionsOf<SharedFiles>(voidpf);
  struct Stream {
    HANDLE handle;
    bool failed = false;
  };
  static Stream* Self(voidpf stream) { return static_cast<Stream*>(stream); }

  static voidpf ZCALLBACK Open(voidpf, const void* name, int mode) {
    if (!name || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    HANDLE handle = OpenSharedForReading(static_cast<const wchar_t*>(name));
    return handle == INVALID_HANDLE_VALUE ? nullptr : new Stream{handle};
  }
  static uLong ZCALLBACK Read(voidpf, voidpf stream, void* out, uLong size) {
    DWORD got = 0;
    if (!::ReadFile(Self(stream)->handle, out, size, &got, nullptr)) Self(stream)->failed = true;
    return got;
  }
  static uLong ZCALLBACK Write(voidpf, voidpf, const void*, uLong) { return 0; }  // read only
  static ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) {
    LARGE_INTEGER zero{}, at{};
    if (!::SetFilePointerEx(Self(stream)->handle, zero, &at, FILE_CURRENT)) return static_cast<ZPOS64_T>(-1);
    return static_cast<ZPOS64_T>(at.QuadPart);
  }
  static long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    DWORD method = origin == ZLIB_FILEFUNC_SEEK_SET   ? FILE_BEGIN
                   : origin == ZLIB_FILEFUNC_SEEK_CUR ? FILE_CURRENT
                   : origin == ZLIB_FILEFUNC_SEEK_END ? FILE_END
                                                      : MAXDWORD;
    if (method == MAXDWORD) return -1;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(Self(stream)->handle, to, nullptr, method) ? 0 : -1;
  }
  static int ZCALLBACK Close(voidpf, voidpf stream) {
    const int result = ::CloseHandle(Self(stream)->handle) ? 0 : -1;
    delete Self(stream);
    return result;
  }
  static int ZCALLBACK Error(voidpf, voidpf stream) { return Self(stream)->failed ? -1 : 0; }
};

// Minizip reads the header fields of every entry with a call each, and the central
// directory and the entries' data lie at two places of the file: each read through the
// system is a round trip. Reads are served from two windows of the file instead (one
// follows the directory, one the data), refilled with one system read each.
class ReadAheadFile {
 public:
  // The Win32 file functions underneath, whose streams this one wraps.
  static zlib_filefunc64_def Functions(zlib_filefunc64_def* base) { return FunctionsOf<ReadAheadFile>(base); }

 private:
  friend zlib_filefunc64_def FunctionsOf<ReadAheadFile>(voidpf);
  static constexpr size_t kWindow = 65536;
  struct Window {
    std::vector<char> bytes;
    uint64_t start = 0;
    size_t size = 0;
    uint64_t used = 0;  // when it last served a read, for replacing the older one
  };

  ReadAheadFile(zlib_filefunc64_def* base, voidpf stream) : base_(base), stream_(stream) {}

  static ReadAheadFile* Self(voidpf stream) { return static_cast<ReadAheadFile*>(stream); }
  static zlib_filefunc64_def* Base(voidpf opaque) { return static_cast<zlib_filefunc64_def*>(opaque); }

  static voidpf ZCALLBACK Open(voidpf opaque, const void* name, int mode) {
    voidpf stream = Base(opaque)->zopen64_file(Base(opaque)->opaque, name, mode);
    return stream ? new ReadAheadFile(Base(opaque), stream) : nullptr;
  }
  static uLong ZCALLBACK Read(voidpf, voidpf stream, void* out, uLong size) {
    return Self(stream)->ReadAt(static_cast<char*>(out), size);
  }
  static uLong ZCALLBACK Write(voidpf, voidpf, const void*, uLong) { return 0; }  // read only
  static ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return Self(stream)->position_; }
  static long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ReadAheadFile* self = Self(stream);
    if (origin == ZLIB_FILEFUNC_SEEK_SET) {
      self->position_ = offset;
    } else if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
      self->position_ += offset;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
      if (self->Call().zseek64_file(self->base_->opaque, self->stream_, offset, origin) != 0) return -1;
      self->position_ = self->Call().ztell64_file(self->base_->opaque, self->stream_);
      self->file_position_ = self->position_;
    } else {
      return -1;
    }
    return 0;
  }
  static int ZCALLBACK Close(voidpf, voidpf stream) {
    ReadAheadFile* self = Self(stream);
    int result = self->Call().zclose_file(self->base_->opaque, self->stream_);
    delete self;
    return result;
  }
  static int ZCALLBACK Error(voidpf, voidpf stream) {
    ReadAheadFile* self = Self(stream);
    return self->failed_ ? -1 : self->Call().zerror_file(self->base_->opaque, self->stream_);
  }

  const zlib_filefunc64_def& Call() const { return *base_; }

  // Reads `size` bytes at the file's position `at` through the system.
  uLong ReadThrough(uint64_t at, char* out, uLong size) {
    if (file_position_ != at) {
      if (Call().zseek64_file(base_->opaque, stream_, at, ZLIB_FILEFUNC_SEEK_SET) != 0) {
        failed_ = true;
        return 0;
      }
      file_position_ = at;
    }
    uLong got = Call().zread_file(base_->opaque, stream_, out, size);
    file_position_ += got;
    return got;
  }

  uLong ReadAt(char* out, uLong size) {
    uLong done = 0;
    while (done < size) {
      Window* hit = nullptr;
      for (Window& w : windows_)
        if (position_ >= w.start && position_ < w.start + w.size) hit = &w;
      if (hit) {
        const size_t offset = static_cast<size_t>(position_ - hit->start);
        const size_t n = std::min<size_t>(hit->size - offset, size - done);
        std::memcpy(out + done, hit->bytes.data() + offset, n);
        hit->used = ++clock_;
        position_ += n;
        done += static_cast<uLong>(n);
        continue;
      }
      if (size - done >= kWindow) {  // large reads gain nothing from a copy
        uLong got = ReadThrough(position_, out + done, size - done);
        position_ += got;
        done += got;
        break;
      }
      Window& w = windows_[0].used <= windows_[1].used ? windows_[0] : windows_[1];
      w.bytes.resize(kWindow);
      w.start = position_;
      w.size = ReadThrough(position_, w.bytes.data(), static_cast<uLong>(kWindow));
      w.used = ++clock_;
      if (w.size == 0) break;  // end of file or a failed read
    }
    return done;
  }

  zlib_filefunc64_def* base_;
  voidpf stream_;
  uint64_t position_ = 0;       // where minizip reads next
  uint64_t file_position_ = 0;  // where the system file stands
  Window windows_[2];
  uint64_t clock_ = 0;
  bool failed_ = false;
};

// Reads the archive's header bytes from the archive file itself, the bytes minizip reads
// too, through a second read-ahead stream on that file (its windows follow the central
// directory and the local headers), so the package need not stay in memory while it unpacks.
class HeaderReader {
 public:
  HeaderReader(zlib_filefunc64_def* win32, const std::wstring& path)
      : functions_(ReadAheadFile::Functions(win32)),
        stream_(functions_.zopen64_file(functions_.opaque, path.c_str(),
                                        ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING)) {}
  ~HeaderReader() {
    if (stream_) functions_.zclose_file(functions_.opaque, stream_);
  }
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  bool valid() const { return stream_ != nullptr; }
  uint64_t Size() {
    if (!stream_ || functions_.zseek64_file(functions_.opaque, stream_, 0, ZLIB_FILEFUNC_SEEK_END) != 0) return 0;
    return functions_.ztell64_file(functions_.opaque, stream_);
  }
  // Exactly `count` bytes at `at` into `out`; false when the file does not hold them.
  bool Read(uint64_t at, size_t count, std::string* out) {
    out->resize(count);
    return stream_ && functions_.zseek64_file(functions_.opaque, stream_, at, ZLIB_FILEFUNC_SEEK_SET) == 0 &&
           functions_.zread_file(functions_.opaque, stream_, &(*out)[0], static_cast<uLong>(count)) == count;
  }

 private:
  zlib_filefunc64_def functions_;
  voidpf stream_;
};

// The CRC covers the data, not the name: one flipped bit in the central directory would
// install a good file under another name. The local header keeps a second copy of the
// name and of the flags that decide how it reads; both copies must agree.
bool LocalHeaderAgrees(HeaderReader& archive, uint64_t central, uint64_t name_size) {
  std::string c, l;
  if (central == 0 || name_size > 0xFFFF || !archive.Read(central, 46 + static_cast<size_t>(name_size), &c))
    return false;
  if (LoadLe32(c.data()) != 0x02014b50) return false;
  const uint64_t local = LoadLe32(c.data() + 42);
  if (local == 0xFFFFFFFFu) return true;  // ZIP64: the offset lives in an extra field
  if (!archive.Read(local, 30 + static_cast<size_t>(name_size), &l)) return false;
  return LoadLe32(l.data()) == 0x04034b50 && Le16(l.data() + 26) == name_size &&
         std::memcmp(l.data() + 30, c.data() + 46, static_cast<size_t>(name_size)) == 0 &&
         ((Le16(l.data() + 6) ^ Le16(c.data() + 8)) & (kFlagUtf8 | kFlagEncrypted)) == 0;
}

// Only an end-of-central-directory record (and its comment) with no entries.
bool IsEmptyArchive(const char* bytes, size_t size) {
  if (size < 22 || LoadLe32(bytes) != 0x06054b50) return false;
  return Le16(bytes + 8) == 0 && Le16(bytes + 10) == 0 && LoadLe32(bytes + 12) == 0 && LoadLe32(bytes + 16) == 0 &&
         22 + Le16(bytes + 20) == size;
}

}  // namespace

bool CreatedItems::CreateFolders(const std::wstring& path) {
  std::vector<std::wstring> missing = MissingFolders(path);
  // The usual case while unpacking: the parent of a file is there already.
  if (missing.empty()) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  }
  bool ok = CreateFolderTree(path);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (FileExists(*it)) items_.push_back({*it, true});
  return ok;
}

void CreatedItems::AddFile(const std::wstring& path, bool existed) {
  if (!existed) items_.push_back({path, false});
}

void CreatedItems::RemoveAll() {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->folder)
      ::RemoveDirectoryW(it->path.c_str());
    else
      ::DeleteFileW(it->path.c_str());
  }
  items_.clear();
}

HANDLE OpenLockedTarget(const std::wstring& path, const std::wstring& folder) {
  const std::vector<std::wstring> inside = {CanonicalPath(folder)};
  if (EndProcesses(ProcessTable().HoldersInside(path, inside), 1000)) {
    ::Sleep(1000);
    HANDLE file = OpenForWriting(path);
    if (file != INVALID_HANDLE_VALUE) return file;
  }
  if (!::DeleteFileW(path.c_str())) {
    std::wstring aside = path + L".old";
    // A plain rename: the shell's move copies names into MAX_PATH buffers, and the
    // ".old" name is longer than the target.
    if (::MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) g_moved_aside = aside;
  }
  return OpenForWriting(path);
}

void DeleteMovedAside() {
  if (!g_moved_aside.empty() && FileExists(g_moved_aside) && ::DeleteFileW(g_moved_aside.c_str()))
    g_moved_aside.clear();
}

struct Unpacker::Archive {
  zlib_filefunc64_def win32{};
  std::wstring path;
  std::unique_ptr<HeaderReader> headers;
  unzFile zip = nullptr;
  bool empty = false;  // an archive without entries, which minizip cannot open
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
    zlib_filefunc64_def functions = ReadAheadFile::Functions(&unpacker_.archive_->win32);
    unzFile zip = unzOpen2_64(unpacker_.archive_->path.c_str(), &functions);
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
                                : OpenLockedTarget(job.target, unpacker_.folder_);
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
      DeleteMovedAside();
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

bool Unpacker::Open(const std::wstring& path) {
  Close();
  auto archive = std::make_unique<Archive>();
  archive->path = path;
  archive->win32 = SharedFiles::Functions();
  archive->headers = std::make_unique<HeaderReader>(&archive->win32, path);
  if (!archive->headers->valid()) return false;
  // Minizip copies the functions; their opaque points at `win32`, which the archive keeps.
  zlib_filefunc64_def functions = ReadAheadFile::Functions(&archive->win32);
  archive->zip = unzOpen2_64(path.c_str(), &functions);
  // An archive without entries is only its end record; at offset 0 minizip's search
  // for that record cannot tell it from "not found".
  if (!archive->zip) {
    std::string bytes;
    const uint64_t size = archive->headers->Size();
    if (size > 22 + 0xFFFF || !archive->headers->Read(0, static_cast<size_t>(size), &bytes) ||
        !IsEmptyArchive(bytes.data(), bytes.size()))
      return false;
    archive->empty = true;
  }
  archive_ = std::move(archive);
  return true;
}

void Unpacker::Close() {
  if (archive_ && archive_->zip) unzClose(archive_->zip);
  archive_.reset();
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
  unzFile zip = archive_->zip;
  // Only the end of the list ends the unpack: a directory entry that cannot be read
  // would otherwise drop every entry after it from an install that reports success.
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return kFailed;
  if (global.number_entry == 0) return kDone;
  if (unzGoToFirstFile(zip) != UNZ_OK) return kFailed;
  // Every entry is checked and every folder made before the first file is written.
  int next = UNZ_OK;
  do {
    if (hooks_.stop_requested && hooks_.stop_requested()) return kStopped;
    if (!PlanEntry()) return kFailed;
  } while ((next = unzGoToNextFile(zip)) == UNZ_OK);
  if (next != UNZ_END_OF_LIST_OF_FILE) return kFailed;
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

bool Unpacker::Check(uint64_t* payload_bytes) {
  if (!archive_) return false;
  if (archive_->empty) return true;
  unzFile zip = archive_->zip;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return false;
  if (global.number_entry == 0) return true;
  if (unzGoToFirstFile(zip) != UNZ_OK) return false;
  int next = UNZ_OK;
  do {
    char raw_name[kNameBuffer] = {};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, raw_name, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    if (!LocalHeaderAgrees(*archive_->headers, unzGetOffset64(zip), info.size_filename)) return false;
    if (info.size_filename >= kNameBuffer - 1) return false;  // a cut name is not the entry's name
    TextPool pool;
    const unsigned code_page = (info.flag & kFlagUtf8) ? kCodePageUtf8 : kCodePageAnsi;
    std::wstring name = TrimWhiteSpace(ToWide(raw_name, pool, code_page));
    if (name.empty() || !IsSafeEntryName(name) || !IsWindowsEntryName(name) ||
        !IsInside(folder_, folder_ + L"\\" + name))
      return false;
    const bool folder = name.back() == L'/' || name.back() == L'\\';
    if (folder_.size() + 1 + name.size() >= (folder ? MAX_PATH - 12 : MAX_PATH)) return false;
    if (!folder) {
      if ((info.flag & kFlagEncrypted) || (info.compression_method != 0 && info.compression_method != Z_DEFLATED))
        return false;
      *payload_bytes += info.uncompressed_size;
    }
  } while ((next = unzGoToNextFile(zip)) == UNZ_OK);
  return next == UNZ_END_OF_LIST_OF_FILE;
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

bool Unpacker::PlanEntry() {
  if (CheckAndPlanEntry()) return true;
  char raw_name[kNameBuffer] = {};
  unz_file_info64 info{};
  unzGetCurrentFileInfo64(archive_->zip, &info, raw_name, kNameBuffer - 1, nullptr, 0, nullptr, 0);
  TextPool pool;
  LogLine(L"FAILED: archive entry \"%ls\" is refused (unreadable, encrypted, unsafe name or path conflict)",
          ToWide(raw_name, pool, (info.flag & kFlagUtf8) ? kCodePageUtf8 : kCodePageAnsi));
  return false;
}

bool Unpacker::CheckAndPlanEntry() {
  unzFile zip = archive_->zip;
  char raw_name[kNameBuffer] = {};
  unz_file_info64 info{};
  // One byte short of the buffer so a name of 1024 bytes or more still ends with NUL.
  if (unzGetCurrentFileInfo64(zip, &info, raw_name, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  if (!LocalHeaderAgrees(*archive_->headers, unzGetOffset64(zip), info.size_filename)) return false;
  TextPool pool;
  // Bit 11: the name is UTF-8; without it, the ANSI code page older packages rely on.
  const unsigned code_page = (info.flag & kFlagUtf8) ? kCodePageUtf8 : kCodePageAnsi;
  std::wstring name = TrimWhiteSpace(ToWide(raw_name, pool, code_page));
  if (name.empty()) return false;
  // Nothing is ever written outside the folder, and nothing under a name Windows would
  // alter or treat as a device or a stream.
  if (!IsSafeEntryName(name) || !IsWindowsEntryName(name) || !IsInside(folder_, folder_ + L"\\" + name))
    return false;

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

  if (info.flag & kFlagEncrypted) return false;
  Job job;
  if (unzGetFilePos64(zip, &job.position) != UNZ_OK) return false;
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
