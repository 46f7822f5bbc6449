#include "setup/previous_install.h"

#include <windows.h>

#include <memory>

#include "base/base64.h"
#include "base/file_util.h"
#include "base/text.h"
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

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool IsProgramFile(const std::wstring& path) {
  size_t dot = path.find_last_of(L'.');
  size_t slash = path.find_last_of(L'\\');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
  const std::wstring extension = path.substr(dot);
  return extension == L".exe" || extension == L".dll";
}

// Renames `from` to `to`, making the folder `to` needs; an existing `to` is replaced.
bool Rename(const std::wstring& from, const std::wstring& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  const std::wstring folder = FolderOf(to);
  if (folder.empty() || !CreateFolderTree(folder)) return false;
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Puts the journal's state back: new files out, moved files in, the folder away.
void Undo(const std::wstring& root, const JValue& journal) {
  const std::wstring aside = root + L"\\" + kMovedAsideFolder;
  const JValue& created = journal.Get("new");
  for (int i = 0; i < created.Size(); ++i) ::DeleteFileW(DecodeRecordPath(created.Get(i)).c_str());
  const JValue& moved = journal.Get("moved");
  bool all_back = true;
  for (int i = moved.Size() - 1; i >= 0; --i) {
    const std::wstring relative = DecodeRecordPath(moved.Get(i));
    const std::wstring from = aside + L"\\" + relative;
    if (::GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // never moved
    if (!Rename(from, root + L"\\" + relative)) all_back = false;
  }
  // A file that could not go back keeps its folder and the journal for the next run.
  if (all_back) DeleteFolderTree(aside);
}

}  // namespace

bool PreviousInstall::Load(const std::wstring& uninstaller) {
  PackageBlock block;
  if (!ReadPackageBlock(uninstaller, &block) || !ParsePackageConfig(block.config, &record_)) return false;
  root_ = WithBackslashes(DecodeRecordPath(record_.Get("setup").Get("root")));
  while (!root_.empty() && root_.back() == L'\\') root_.pop_back();
  uninstaller_ = uninstaller;
  return !root_.empty();
}

std::wstring PreviousInstall::Aside(const std::wstring& relative) const {
  return root_ + L"\\" + kMovedAsideFolder + L"\\" + relative;
}

bool PreviousInstall::WriteJournal(const char* state) {
  JValue journal;
  journal.Member("state") = state;
  journal.Member("moved");
  for (int i = 0; i < static_cast<int>(moved_.size()); ++i) journal.Member("moved").Item(i) = Encode(moved_[i]);
  journal.Member("new");
  for (int i = 0; i < static_cast<int>(new_files_.size()); ++i) journal.Member("new").Item(i) = Encode(new_files_[i]);
  const std::wstring folder = root_ + L"\\" + kMovedAsideFolder;
  if (!CreateFolderTree(folder)) return false;
  // Written beside and renamed over, so a kill never leaves half a journal.
  const std::wstring path = folder + kJournal, next = path + L".new";
  if (!WriteWholeFile(next, WriteJson(journal))) return false;
  journaled_ = ::MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  return journaled_;
}

bool PreviousInstall::MoveAside() {
  // Every recorded file of the root that is there, then the uninstaller itself.
  std::vector<std::wstring> files;
  const JValue& list = record_.Get("files");
  const std::wstring prefix = root_ + L"\\";
  for (int i = 0; i < list.Size(); ++i) {
    const std::wstring path = WithBackslashes(DecodeRecordPath(list.Get(i)));
    if (path.size() <= prefix.size() || ::CompareStringOrdinal(path.c_str(), static_cast<int>(prefix.size()),
                                                               prefix.c_str(), static_cast<int>(prefix.size()),
                                                               TRUE) != CSTR_EQUAL)
      continue;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    files.push_back(path.substr(prefix.size()));
  }
  if (FileExists(prefix + L"unins000.exe")) files.push_back(L"unins000.exe");
  moved_ = files;
  // The plan first: a kill in the middle leaves a journal that names every file.
  if (!WriteJournal("moving")) {
    moved_.clear();
    return false;
  }
  // As the removal did: the game center and the emulator end before their files go.
  StopEmulatorProcesses();
  std::unique_ptr<ProcessTable> table;
  for (const std::wstring& relative : files) {
    const std::wstring path = prefix + relative;
    if (IsProgramFile(path)) {
      if (!table) table = std::make_unique<ProcessTable>();
      std::wstring found;
      if (table->FindUsing(path, found)) {
        KillProcessesByName(found);
        ::Sleep(100);
        table->Refresh();
      }
    }
    if (!Rename(path, Aside(relative))) {
      Restore();
      return false;
    }
  }
  WriteJournal("unpacking");
  return true;
}

void PreviousInstall::NoteNew(const std::vector<std::wstring>& paths) {
  if (!journaled_) return;
  new_files_.insert(new_files_.end(), paths.begin(), paths.end());
  WriteJournal("unpacking");
}

void PreviousInstall::Restore() {
  if (!journaled_) return;
  JValue journal;
  journal.Member("moved");
  for (int i = 0; i < static_cast<int>(moved_.size()); ++i) journal.Member("moved").Item(i) = Encode(moved_[i]);
  journal.Member("new");
  for (int i = 0; i < static_cast<int>(new_files_.size()); ++i) journal.Member("new").Item(i) = Encode(new_files_[i]);
  Undo(root_, journal);
  moved_.clear();
  new_files_.clear();
  journaled_ = false;
}

void PreviousInstall::Commit() {
  if (!journaled_) return;
  WriteJournal("done");
  DeleteFolderTree(root_ + L"\\" + kMovedAsideFolder);
  moved_.clear();
  new_files_.clear();
  journaled_ = false;
}

bool RecoverInterruptedUpgrade(const std::wstring& root_path) {
  std::wstring root = WithBackslashes(root_path);
  while (!root.empty() && root.back() == L'\\') root.pop_back();
  if (root.empty()) return false;
  const std::wstring folder = root + L"\\" + kMovedAsideFolder;
  std::string text;
  if (!ReadWholeFile(folder + kJournal, text)) return false;
  JValue journal;
  // An unreadable journal cannot say what moved: the files stay where they are.
  if (!ParseJson(text.c_str(), journal)) return true;
  if (journal.Get("state").ToText() == "done")
    DeleteFolderTree(folder);
  else
    Undo(root, journal);
  return true;
}

}  // namespace gc
