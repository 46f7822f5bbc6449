#include "setup/locked_file.h"

#include <vector>

#include "base/file_util.h"
#include "setup/process_helpers.h"
#include "setup/uninstall_record.h"

namespace gc {

HANDLE OpenForWriting(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool IsHeldError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_USER_MAPPED_FILE;
}

HANDLE LockedFiles::OpenLockedTarget(const std::wstring& path, const std::wstring& folder) {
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
    if (::MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) moved_aside_ = aside;
  }
  return OpenForWriting(path);
}

void LockedFiles::DeleteMovedAside() {
  if (!moved_aside_.empty() && FileExists(moved_aside_) && ::DeleteFileW(moved_aside_.c_str()))
    moved_aside_.clear();
}

}  // namespace gc
