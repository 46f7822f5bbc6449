// Windows facts behind the path rules of uninstall_record.h and install_rules.h: which
// folders this program never treats as its own, and whether a path passes through a
// link (junction, symbolic link, mount point) that could lead a deletion elsewhere.
#pragma once

#include <string>
#include <vector>

namespace gc {

// Canonical paths of the system's and the profile's folders: the Windows folder and its
// system folders, the Program Files and common-files folders (both bitnesses), ProgramData,
// the profiles folder, the user's profile and its application-data, desktop, documents and
// start-menu folders, the all-users desktop, documents and start menu, and the temporary
// folder. Folders the system does not report are left out.
std::vector<std::wstring> ProtectedFolders();

// The folders a "/D" base folder may not be itself: the Windows folder and the Program
// Files folders (both bitnesses), canonical.
std::vector<std::wstring> RefusedBaseFolders();

// True when a folder above `path`, up to and including `top`, is a link (`path` itself
// may be one: deleting a link removes only the link). Components
// that do not exist end the walk (nothing can be reached through them). `top` and `path`
// are canonical and `path` lies inside `top` or equals it.
bool PassesThroughLink(const std::wstring& top, const std::wstring& path);

// True when a folder of `path` below its drive or share root, the path itself included,
// is a link.
bool AnyLinkOnPath(const std::wstring& path);

// Deletes a folder tree without following links: a link met on the way (or `path` itself
// being one) is removed as a link and its target is left alone. True when `path` is gone.
bool DeleteTreeWithoutLinks(const std::wstring& path);

// Whether the canonical path is on a drive of this machine (not a share, not a network drive).
bool IsLocalPath(const std::wstring& canonical);

// The long form of an existing path (8.3 parts expanded); the path itself otherwise.
std::wstring LongPathForm(const std::wstring& path);

}  // namespace gc
