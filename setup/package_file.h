// Reading the package block of a setup file on disk.
#pragma once

#include <windows.h>

#include <string>

#include "base/file_util.h"
#include "base/scoped_handle.h"
#include "setup/package_block.h"

namespace gc {

// A setup file opened for reading, sharing only reading: nobody may write, rename or
// delete it while it is held, so the bytes read at any time are the ones read first.
// Reads at an offset do not move a shared file position (any thread may read).
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::wstring& path);
  bool valid() const { return file_.valid(); }
  uint64_t Size() const override;
  bool ReadAt(uint64_t offset, void* out, size_t count) override;

 private:
  ScopedFile file_;
};

// The running program's own file, opened at the first call (early at start-up) and held
// until the process ends: the configuration, the archive and the program image of the
// uninstaller all come from the file that was started.
FileSource& OwnFile();

}  // namespace gc

// The package block of the file at `path`: block offset, file size and configuration
// text. False when the file cannot be opened or holds no valid block; `block` is then
// untouched. The file is closed in every case.
bool ReadPackageBlock(const std::wstring& path, gc::PackageBlock* block);
