#include "setup/created_items.h"

#include <windows.h>

#include "base/file_util.h"

namespace gc {
namespace {

// The path and its missing parents, deepest first.
std::vector<std::wstring> MissingFolders(std::wstring path) {
  std::vector<std::wstring> missing;
  while (!path.empty() && !FileExists(path)) {
    missing.push_back(path);
    size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) break;
    path.resize(slash);
  }
  return missing;
}

}  // namespace

bool CreatedItems::CreateFolders(const std::wstring& path) {
  std::vector<std::wstring> missing = MissingFolders(path);
  // The usual case while unpacking: the parent of a file is there already.
  if (missing.empty()) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  }
  bool ok = CreateFolderTree(path);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (FileExists(*it)) items_.push_back({*it, true});
  return ok;
}

void CreatedItems::AddFile(const std::wstring& path, bool existed) {
  if (!existed) items_.push_back({path, false});
}

void CreatedItems::RemoveAll() {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->folder)
      ::RemoveDirectoryW(it->path.c_str());
    else
      ::DeleteFileW(it->path.c_str());
  }
  items_.clear();
}

}  // namespace gc
