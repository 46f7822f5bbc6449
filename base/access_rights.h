// Write access for the game center, which runs unelevated, to the folders an elevated
// install made for it, given so that nobody can turn the grant against the machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct _ACL;

namespace gc {

// Standard users' Modify: read, write, run and delete, but never change rights or owner
// (no WRITE_DAC, no WRITE_OWNER, no FILE_DELETE_CHILD).
constexpr unsigned long kUsersModifyMask = 0x001301BF;

// Gives the built-in Users group Modify, inherited, on a set of folders and removes the
// Everyone full-control entry earlier versions added. Each folder is checked and held
// open (without following reparse points) in `Prepare`; `Apply` writes through those
// handles, so the folder checked is the folder changed.
class FolderGrant {
 public:
  FolderGrant();
  ~FolderGrant();
  FolderGrant(const FolderGrant&) = delete;
  FolderGrant& operator=(const FolderGrant&) = delete;

  // Checks every folder before any is changed (before Vista: keeps none, returns true,
  // as ProtectForAdministrators does nothing there). A folder that does not exist, or lies in
  // a user's profile (its owner already has full control), is left out. False when a
  // folder is a reparse point (junction, symbolic link), is no folder, or is owned by
  // someone other than Administrators, SYSTEM or the account running this install (the
  // owner of what it created); then nothing will be changed.
  bool Prepare(const std::vector<std::wstring>& folders);

  // Writes the new lists. False when one cannot be written; the lists already written
  // are put back, so either every folder changed or none did.
  bool Apply();

  // The folders `Prepare` kept (for callers and tests).
  std::vector<std::wstring> Folders() const;

 private:
  struct Target;
  std::vector<std::unique_ptr<Target>> targets_;
};

// The list Apply writes for a folder whose current list is `current` (null: no list):
// its explicit entries in order, without Everyone entries that can change rights or
// owner, plus Users Modify inherited by sub-folders and files unless an explicit entry
// already gives that (with no list at all, Administrators and SYSTEM full control too).
// Inherited entries are left out: the system derives them from the parent when the list
// is written. Allocated with LocalAlloc (the caller frees it); null on failure.
_ACL* BuildFolderAcl(const _ACL* current);

// Gives a file a protected list (nothing inherited): Administrators and SYSTEM full
// control, Users read and run. The uninstaller keeps it, so only an administrator can
// replace what later runs elevated. The file is opened without following a link; false
// when it is a reparse point or the list cannot be written.
bool ProtectForAdministrators(const std::wstring& file);

}  // namespace gc
