// Folders the installer writes to. Each returns an empty text when the system call fails.
#pragma once

#include <string>

// The user's temporary folder as the system reports it, ending with a backslash.
std::wstring GetTempFolder();
// The user's roaming application-data folder.
std::wstring GetAppDataFolder();
// GetAppDataFolder() + "\Microsoft\Internet Explorer\Quick Launch"; empty when that is.
std::wstring GetQuickLaunchFolder();
// The Program Files folder (of this program's bitness).
std::wstring GetProgramFilesFolder();
// The all-users desktop when `allUsers`, the user's own desktop otherwise.
std::wstring GetDesktopFolder(bool allUsers);
// The all-users start-menu programs folder.
std::wstring GetAllUsersProgramsFolder();

namespace gc {

// Any special folder by CSIDL; `create` asks the system to create it when missing.
std::wstring GetSpecialFolder(int csidl, bool create);

}  // namespace gc
