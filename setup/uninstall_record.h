// The rules an uninstaller record must meet before anything is deleted. The record sits
// in a file a standard user may be able to replace, and the uninstaller runs elevated, so
// every path in it is checked against its install folder first: lexically here, and for
// links on the disk by the uninstall worker.
#pragma once

#include <string>
#include <vector>

namespace gc {

// The lexical canonical form of an absolute Windows path: "/" read as "\", repeated
// separators folded, "." and ".." resolved, trailing dots and blanks of a component
// dropped (as Windows does when it creates the name), the drive letter upper-cased, no
// trailing backslash except on a drive root ("C:\"). Empty when the path is not a drive
// path ("C:\...") or a share path ("\\server\share\..."), carries a device or long-path
// prefix ("\\?\", "\\.\"), names a stream (":" after the drive), holds a component of
// dots and blanks only (other than "." and ".."), or climbs above its drive or share.
std::wstring CanonicalPath(const std::wstring& path);

// True for "C:\" and "\\server\share" (canonical forms).
bool IsDriveOrShareRoot(const std::wstring& canonical);

// Whether canonical `path` lies strictly inside canonical `folder` (letter case ignored).
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

// Case-insensitive equality of two canonical paths.
bool IsSameFolder(const std::wstring& a, const std::wstring& b);

// The record's texts, already decoded to wide text.
struct RecordPaths {
  std::wstring root;
  std::vector<std::wstring> files;
  std::vector<std::wstring> folders;
  std::vector<std::wstring> shortcut_names;  // "name" of every desktop and taskbar entry
  std::vector<std::wstring> commands;        // "uninstrun" elements
};

// What an uninstall may touch: every path canonical and inside the root.
struct UninstallPlan {
  std::wstring root;                  // canonical
  std::vector<std::wstring> files;    // strictly inside root, record order
  std::vector<std::wstring> folders;  // root or inside it, record order
  struct Command {
    std::wstring program;  // canonical, strictly inside root
    std::wstring line;     // the program quoted, then the parameters
  };
  std::vector<Command> commands;
};

enum class RecordFault {
  kNone,
  kNoRoot,          // "root" missing or empty
  kRootNotUsable,   // not absolute, a drive or share root, or a protected folder or its parent
  kFileOutside,     // a "files" element not strictly inside root
  kFolderOutside,   // a "folders" element outside root
  kShortcutName,    // a shortcut name that is not a plain file name
  kCommandOutside,  // an "uninstrun" program not strictly inside root
};

// Checks the record against the rules and fills `plan` (left untouched unless the result
// is kNone). `protected_folders` are canonical: the system's and the profile's folders,
// none of which (nor a parent of one) may be the root.
RecordFault PlanUninstall(const RecordPaths& paths, const std::vector<std::wstring>& protected_folders,
                          UninstallPlan* plan);

}  // namespace gc
