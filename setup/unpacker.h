// Unpacking the install archive, read where it lies, into the install folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json.h"
#include "setup/created_items.h"
#include "setup/locked_file.h"
#include "setup/package_block.h"

namespace gc {

// How the unpack talks to its caller; every member may be left unset.
struct UnpackHooks {
  std::function<void(const std::wstring&)> set_tip;
  // Asked before each entry; true ends the unpack with kStopped.
  std::function<bool()> stop_requested;
  // Opens a target the plain open failed on (its path in Windows form); unset: the
  // locked-file rule (LockedFiles::OpenLockedTarget).
  std::function<HANDLE(const std::wstring&)> open_locked;
};

// Unpacks a ZIP archive file entry by entry, in archive order, below one folder. Names
// are read as UTF-8 when the entry says so, else in the ANSI code page, trimmed, and
// refused when they would leave the folder or Windows cannot hold them; a name ending
// with "/" or "\" is a folder. Missing parent folders are made. A damaged, encrypted or
// unreadable entry fails the unpack; an archive without entries unpacks nothing.
class Unpacker {
 public:
  enum Result { kDone, kFailed, kStopped };

  Unpacker(std::wstring folder, UnpackHooks hooks);
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Opens the archive that lies at `offset` of `source` and is `length` bytes long; it is
  // read there, on every writer thread through the same source, which must outlive the
  // unpacker and allow reads from several threads at once (FileSource does). Each entry's
  // local header is checked against its central one. False when the window is not inside
  // the source or cannot be opened as a ZIP archive.
  bool Open(ByteSource& source, uint64_t offset, uint64_t length);
  // Checks every entry without writing anything: the central directory agrees with the
  // local headers, every name is acceptable and fits a Windows path below the folder,
  // nothing is encrypted or packed by a method other than stored or deflated. Adds the
  // uncompressed sizes to `payload_bytes`. False at the first entry that fails.
  bool Check(uint64_t* payload_bytes);
  // Unpacks every entry. Appends each written file to the record's "files" and each
  // folder made for them to "folders" (outermost first, repeats kept), both in archive
  // order, as Base64 of the UTF-8 path built with the archive's separators; notes what
  // did not exist in `created`. A file that failed is deleted, never left half written.
  // An archive that names one path both as a file and as a folder fails. Files are
  // written on up to `kMaxWriters` threads at once; entries that name the same file are
  // written one after the other, in archive order.
  Result Run(JValue* record, CreatedItems* created);
  // Closes the archive (also done by the destructor).
  void Close();
  // Makes the next Run write every file below `staging` (made as needed) instead of its
  // place below the folder; the record and the folders made are those of the places.
  void StageIn(const std::wstring& staging) { staging_ = staging; }
  // After a staged Run: each written file as (staged path, its place), Windows form,
  // in archive order, each place once.
  std::vector<std::pair<std::wstring, std::wstring>> Staged() const;
  // After a staged Run: the folders to make in their places (Windows form), outermost first.
  const std::vector<std::wstring>& StagedFolders() const { return staged_places_; }

 private:
  struct Archive;
  struct Entry;
  struct Job;
  class Writers;

  static constexpr int kMaxWriters = 4;

  // Checks one entry, makes its folders and queues it when it is a file: `checked` as
  // Check read it, or when null the archive's current entry.
  bool PlanEntry(const Entry* checked);
  bool ReadCurrentEntry(Entry* entry);
  bool CheckAndPlanEntry(const Entry& entry);
  bool MakeFolder(const std::wstring& relative);
  // Makes the folder `place` (`relative` to the install folder, empty for the folder
  // itself): there, or in the staging folder when staged.
  bool MakeFolderOnDisk(const std::wstring& place, const std::wstring& relative);
  // Notes a folder made or found; false when a file of the archive has that path.
  bool NoteFolder(const std::wstring& path);
  Result WriteFiles();
  void Append(const char* list, int* count, const std::wstring& path);

  std::wstring folder_;
  std::wstring staging_;
  UnpackHooks hooks_;
  std::unique_ptr<Archive> archive_;
  LockedFiles locked_files_;  // used under the writers' lock
  JValue* record_ = nullptr;
  CreatedItems* created_ = nullptr;
  int files_ = 0;
  int folders_ = 0;
  std::vector<Job> jobs_;  // the files to write, in archive order
  // Every entry as the last successful Check read it, in archive order: the next Run
  // plans from these instead of reading and checking each header again.
  std::vector<Entry> checked_;
  // Folders (Windows form) this unpack made or found.
  std::unordered_set<std::wstring> known_folders_;
  // Full paths, upper case, of the files and folders the archive names.
  std::unordered_set<std::wstring> file_keys_;
  std::unordered_set<std::wstring> folder_keys_;
  bool repeated_file_ = false;  // some file is named twice
  std::unordered_set<std::wstring> staged_folders_;
  std::vector<std::wstring> staged_places_;
};

}  // namespace gc
