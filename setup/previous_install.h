// An upgrade that never loses the working version: the previous installation's files are
// renamed into a folder inside its own root (same volume, no copy) instead of deleted,
// and put back when the new install fails, is stopped or is killed. A journal in that
// folder, written before every change, lets the next run of either program finish or
// undo what a killed run left.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace gc {

// Name of the folder, inside the previous root, that holds the moved-aside files.
constexpr wchar_t kMovedAsideFolder[] = L"~gcsetup.old";

class PreviousInstall {
 public:
  // Reads the uninstaller record of `uninstaller`; false when it has none or no root.
  bool Load(const std::wstring& uninstaller);
  const std::wstring& root() const { return root_; }
  const JValue& record() const { return record_; }

  // Renames the recorded files and the uninstaller aside, ending programs that run from
  // them first. False when one could not be moved; then everything is back in place.
  bool MoveAside();
  // Journals paths the new install is about to create, before they are written, so a
  // restore after a kill removes them.
  void NoteNew(const std::vector<std::wstring>& paths);
  // Removes the noted new files and puts every moved file back.
  void Restore();
  // The new install has succeeded: the moved-aside files go.
  void Commit();
  bool moved() const { return !moved_.empty() || journaled_; }

 private:
  bool WriteJournal(const char* state);
  std::wstring Aside(const std::wstring& relative) const;

  std::wstring uninstaller_;
  std::wstring root_;
  JValue record_;
  std::vector<std::wstring> moved_;  // relative to the root, in the order they were moved
  std::vector<std::wstring> new_files_;
  bool journaled_ = false;
};

// Finishes (a committed upgrade) or undoes (any other) what a killed run left in
// `root`; does nothing when no journal is there. True when it found one.
bool RecoverInterruptedUpgrade(const std::wstring& root);

}  // namespace gc
