// What an install created, so that a failed or stopped install takes back exactly that.
#pragma once

#include <string>
#include <vector>

namespace gc {

// What an install created: files and folders that were not there before. Anything that
// existed is never removed (a file overwritten keeps its new bytes).
class CreatedItems {
 public:
  // CreateFolderTree, noting each folder of the chain that was missing before.
  bool CreateFolders(const std::wstring& path);
  // Notes a file the install wrote; `existed` says it was there before (then not noted).
  void AddFile(const std::wstring& path, bool existed);
  // Deletes what was noted, newest first, so nested folders go after their contents;
  // folders only when they are empty. The list is emptied.
  void RemoveAll();
  bool empty() const { return items_.empty(); }

 private:
  struct Item {
    std::wstring path;
    bool folder;
  };
  std::vector<Item> items_;
};

}  // namespace gc
