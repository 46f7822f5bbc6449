// An upgrade that never loses the working version. The new files are unpacked into a
// staging folder inside the install folder while the previous installation stays whole;
// only then are the previous files renamed aside (into a folder inside their own root,
// same volume, no copy) and the staged files renamed into place. A journal written
// before the first rename lets the next run of either program finish or undo a swap
// that a kill interrupted; a kill during the unpack leaves the previous version as it
// was and only the staging folder to clear.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "setup/uninstall_record.h"

namespace gc {

// Folder inside an install folder that receives the files of an upgrade as they unpack.
constexpr wchar_t kStagingFolder[] = L"~gcsetup.new";
// Folder inside the previous root that holds its files while the upgrade completes,
// with the journal.
constexpr wchar_t kMovedAsideFolder[] = L"~gcsetup.old";

class PreviousInstall {
 public:
  // Reads the uninstaller record of `uninstaller`; false when it has none, or when it
  // breaks a rule of CheckUninstallRecord (then nothing of it is touched).
  bool Load(const std::wstring& uninstaller);
  bool loaded() const { return !root_.empty(); }
  const std::wstring& root() const { return root_; }
  const JValue& record() const { return record_; }

  // Ends the programs that run from the previous files, renames them aside and the
  // staged files (staged path, place) into their places; `staging` goes afterwards.
  // False when a rename failed: then everything is as before the swap.
  bool Swap(const std::wstring& staging, const std::vector<std::pair<std::wstring, std::wstring>>& staged);
  // Journals the new uninstaller at `path` and moves the previous one aside, right
  // before the new one is written. False when that failed.
  bool PlaceUninstaller(const std::wstring& path);
  // Removes the placed files and puts every moved file back.
  void Restore();
  // The new install (its record `new_record`) has succeeded and is registered: the
  // moved-aside files go, and the previous version's folders left empty.
  void Commit(const JValue& new_record);
  bool swapped() const { return swapped_; }

 private:
  bool WriteJournal(const char* state);

  std::wstring root_;
  JValue record_;
  UninstallPlan plan_;
  std::wstring staging_;
  std::vector<std::pair<std::wstring, std::wstring>> moved_;  // (original, aside), in order
  std::vector<std::wstring> placed_;
  bool swapped_ = false;
  bool placing_ = false;  // every previous file is aside; staged files go in
};

// Finishes (a committed swap) or undoes (any other) what a killed run left in `folder`,
// and removes a staging folder left there. True when it found anything. The journal sits
// where a standard user may write: a path of it that leaves its folder, passes through a
// link or names a protected folder is not acted on, and nothing is deleted through a link.
bool RecoverInterruptedUpgrade(const std::wstring& folder);

}  // namespace gc
