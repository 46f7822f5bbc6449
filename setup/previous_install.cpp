#include "setup/previous_install.h"

#include <windows.h>

#include <memory>
#include <unordered_set>

#include "base/base64.h"
#include "base/file_util.h"
#include "base/text.h"
#include "setup/folder_guard.h"
#include "setup/install_rules.h"
#include "setup/package_file.h"
#include "setup/process_helpers.h"
#include "setup/startup_settings.h"
#include "setup/uninstall_worker.h"

namespace gc {
namespace {

constexpr wchar_t kJournal[] = L"\\journal.json";

std::string Encode(const std::wstring& path) {
  TextPool pool;
  std::string utf8 = ToNarrow(path.c_str(), pool);
  return Base64EncodeBytes(utf8.data(), utf8.size());
}

std::wstring Trimmed(std::wstring folder) {
  folder = WithBackslashes(folder);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

std::wstring Key(std::wstring path) {
  if (!path.empty()) ::CharUpperBuffW(&path[0], static_cast<DWORD>(path.size()));
  return path;
}

bool IsProgramFile(const std::wstring& path) {
  size_t dot = path.find_last_of(L'.');
  size_t slash = path.find_last_of(L'\\');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
  const std::wstring extension = path.substr(dot);
  return extension == L".exe" || extension == L".dll";
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Renames `from` to `to`, making the folder `to` needs; an existing `to` is replaced.
bool Rename(const std::wstring& from, const std::wstring& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  const std::wstring folder = to.substr(0, to.find_last_of(L'\\'));
  if (folder.empty() || !CreateFolderTree(folder)) return false;
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Whether `path` (canonical) may be touched by a recovery of `top`: strictly inside it
// and reached without a link.
bool Reachable(const std::wstring& top, const std::wstring& path) {
  return !path.empty() && IsInsideFolder(path, top) && !PassesThroughLink(top, path);
}

// Puts the state before a swap back: placed files out, moved files in, the staging and
// moved-aside folders away. A file that cannot go back keeps the journal for the next run.
// `root` (the previous version's folder) and `target` (where the new files were placed)
// are canonical; a journal path outside the folders it may name is skipped.
void Undo(const std::wstring& root, const std::wstring& target, const JValue& journal) {
  const std::wstring aside_folder = root + L"\\" + kMovedAsideFolder;
  const std::wstring staging = target + L"\\" + kStagingFolder;
  // While the previous files move aside nothing is placed yet, and a place may still hold
  // a previous file that has not moved.
  if (std::string(journal.Get("state").ToText()) == "placing") {
    const JValue& placed = journal.Get("placed");
    for (int i = 0; i < placed.Size(); ++i) {
      const std::wstring path = CanonicalPath(DecodeRecordPath(placed.Get(i)));
      if (Reachable(target, path)) ::DeleteFileW(path.c_str());
    }
  }
  const JValue& moved = journal.Get("moved");
  bool all_back = true;
  for (int i = moved.Size() - 1; i >= 0; --i) {
    const std::wstring original = CanonicalPath(DecodeRecordPath(moved.Get(i).Get(0)));
    const std::wstring aside = CanonicalPath(DecodeRecordPath(moved.Get(i).Get(1)));
    if (!Reachable(root, original) || !Reachable(aside_folder, aside)) continue;
    if (!IsFile(aside)) continue;  // never moved
    if (!Rename(aside, original)) all_back = false;
  }
  if (IsSameFolder(CanonicalPath(DecodeRecordPath(journal.Get("staging"))), staging) &&
      !PassesThroughLink(target, staging))
    DeleteTreeWithoutLinks(staging);
  if (all_back) DeleteTreeWithoutLinks(aside_folder);
}

JValue Journal(const char* state, const std::wstring& staging,
               const std::vector<std::pair<std::wstring, std::wstring>>& moved,
               const std::vector<std::wstring>& placed) {
  JValue journal;
  journal.Member("state") = state;
  journal.Member("staging") = Encode(staging);
  JValue& moved_list = journal.Member("moved");
  for (int i = 0; i < static_cast<int>(moved.size()); ++i) {
    moved_list.Item(i).Item(0) = Encode(moved[i].first);
    moved_list.Item(i).Item(1) = Encode(moved[i].second);
  }
  JValue& placed_list = journal.Member("placed");
  for (int i = 0; i < static_cast<int>(placed.size()); ++i) placed_list.Item(i) = Encode(placed[i]);
  return journal;
}

}  // namespace

bool PreviousInstall::Load(const std::wstring& uninstaller) {
  PackageBlock block;
  if (!ReadPackageBlock(uninstaller, &block) || !ParsePackageConfig(block.config, &record_)) return false;
  // The same rules as an uninstall: the previous record is outside input.
  if (CheckUninstallRecord(record_, &plan_) != RecordFault::kNone) return false;
  root_ = plan_.root;
  return !root_.empty();
}

bool PreviousInstall::WriteJournal(const char* state) {
  const std::wstring folder = root_ + L"\\" + kMovedAsideFolder;
  if (!CreateFolderTree(folder)) return false;
  // Written beside and renamed over, so a kill never leaves half a journal.
  const std::wstring path = folder + kJournal, next = path + L".new";
  if (!WriteWholeFile(next, WriteJson(Journal(state, staging_, moved_, placed_)))) return false;
  return ::MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool PreviousInstall::Swap(const std::wstring& staging,
                           const std::vector<std::pair<std::wstring, std::wstring>>& staged) {
  staging_ = staging;
  // Every recorded file of the previous root that is there, then its uninstaller.
  const std::wstring prefix = root_ + L"\\";
  const std::wstring aside = prefix + kMovedAsideFolder + L"\\";
  std::vector<std::wstring> originals;
  for (const std::wstring& path : plan_.files)
    if (path.size() > prefix.size() && !PassesThroughLink(root_, path) && IsFile(path)) originals.push_back(path);
  // The previous uninstaller stays in place until the new one is written: a run killed
  // in the meantime can still be undone by starting it.
  moved_.clear();
  for (size_t i = 0; i < originals.size(); ++i) moved_.emplace_back(originals[i], aside + std::to_wstring(i));
  placed_.clear();
  for (const auto& file : staged) placed_.push_back(file.second);
  // The whole plan first: a kill in the middle leaves a journal that names every file.
  if (!WriteJournal("moving")) return false;
  swapped_ = true;

  // As the removal of a previous installation did: the game center and the emulator end
  // before their files go.
  // Only programs inside the previous root (or the emulator's own folder) are ended.
  std::vector<std::wstring> emulator_folders = {root_};
  const std::wstring emulator_folder = EmulatorFolder(ProtectedFolders());
  if (!emulator_folder.empty()) emulator_folders.push_back(emulator_folder);
  StopEmulatorProcesses(emulator_folders);
  const std::vector<std::wstring> inside_root = {root_};
  std::unique_ptr<ProcessTable> table;
  for (const auto& move : moved_) {
    if (IsProgramFile(move.first)) {
      if (!table) table = std::make_unique<ProcessTable>();
      if (EndProcesses(table->HoldersInside(move.first, inside_root), 1000)) {
        ::Sleep(100);
        table->Refresh();
      }
    }
    if (!Rename(move.first, move.second)) {
      Restore();
      return false;
    }
  }
  placing_ = true;
  if (!WriteJournal("placing")) {
    Restore();
    return false;
  }
  for (const auto& file : staged) {
    if (!Rename(file.first, file.second)) {
      Restore();
      return false;
    }
  }
  DeleteFolderTree(staging_);
  return true;
}

bool PreviousInstall::PlaceUninstaller(const std::wstring& path) {
  if (!swapped_) return true;
  placed_.push_back(path);
  const std::wstring old = root_ + L"\\unins000.exe";
  if (IsFile(old)) moved_.emplace_back(old, root_ + L"\\" + kMovedAsideFolder + L"\\" + std::to_wstring(moved_.size()));
  if (!WriteJournal("placing")) return false;
  return !IsFile(old) || Rename(old, moved_.back().second);
}

void PreviousInstall::Restore() {
  if (!swapped_) return;
  // The staging folder lies in the folder the new files go to.
  const std::wstring staging = CanonicalPath(staging_);
  const std::wstring target = staging.substr(0, staging.find_last_of(L'\\'));
  Undo(root_, target, Journal(placing_ ? "placing" : "moving", staging_, moved_, placed_));
  swapped_ = false;
}

void PreviousInstall::Commit(const JValue& new_record) {
  if (!swapped_) return;
  WriteJournal("done");
  DeleteTreeWithoutLinks(root_ + L"\\" + kMovedAsideFolder);
  swapped_ = false;
  // As its removal did: the previous version's folders that are left empty go, last to
  // first, except those the new version has too.
  std::unordered_set<std::wstring> kept;
  const JValue& now = new_record.Get("folders");
  for (int i = 0; i < now.Size(); ++i) kept.insert(Key(CanonicalPath(DecodeRecordPath(now.Get(i)))));
  for (auto it = plan_.folders.rbegin(); it != plan_.folders.rend(); ++it)
    if (!kept.count(Key(*it)) && !PassesThroughLink(root_, *it)) ::RemoveDirectoryW(it->c_str());
}

bool RecoverInterruptedUpgrade(const std::wstring& folder_path) {
  const std::wstring folder = CanonicalPath(Trimmed(folder_path));
  if (folder.empty() || IsDriveOrShareRoot(folder) || AnyLinkOnPath(folder)) return false;
  bool found = false;
  const std::wstring aside = folder + L"\\" + kMovedAsideFolder;
  std::string text;
  if (!PassesThroughLink(folder, aside) && ReadWholeFile(aside + kJournal, text)) {
    found = true;
    JValue journal;
    // A journal that cannot be read cannot say what moved: the files stay where they are.
    if (ParseJson(text.c_str(), journal)) {
      if (std::string(journal.Get("state").ToText()) == "done") {
        DeleteTreeWithoutLinks(aside);
      } else {
        // Read from a file users may write to: only paths in this folder are acted on. The
        // new files of an upgrade into another folder stay there; the previous version is
        // put back whole.
        Undo(folder, folder, journal);
      }
    }
  }
  // An unpack killed before its swap: the previous version never changed.
  const std::wstring staging = folder + L"\\" + kStagingFolder;
  if (::GetFileAttributesW(staging.c_str()) != INVALID_FILE_ATTRIBUTES) {
    found = true;
    DeleteTreeWithoutLinks(staging);
  }
  return found;
}

}  // namespace gc
