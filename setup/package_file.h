// Reading the package block of a setup file on disk.
#pragma once

#include <windows.h>

#include <string>

#include "base/scoped_handle.h"
#include "setup/package_block.h"

namespace gc {

// A setup file opened for reading with read sharing.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::wstring& path);
  bool valid() const { return file_.valid(); }
  uint64_t Size() const override;
  bool ReadAt(uint64_t offset, void* out, size_t count) override;

 private:
  ScopedFile file_;
};

}  // namespace gc

// The package block of the file at `path`: block offset, file size and configuration
// text. False when the file cannot be opened or holds no valid block; `block` is then
// untouched. The file is closed in every case.
bool ReadPackageBlock(const std::wstring& path, gc::PackageBlock* block);
