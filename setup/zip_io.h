// Minizip's file functions over a window of a file: the install archive read where it
// lies in the installer, at its offset, so that it is never copied or held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "setup/package_block.h"
#include "unzip.h"

namespace gc {

// One reader of the window [offset, offset + length) of a source. Offsets are relative to
// the window: 0 is its first byte and its size is `length` (ZIP offsets count from the
// archive's start). Minizip reads every header field with a call of its own, and the
// central directory and the entries' data lie at two places: small reads are served from
// two read-ahead buffers, one following each, refilled with one read of the source each.
// A stream belongs to one thread; any number of streams may read one source at once when
// its reads do not move a shared position (FileSource, MemorySource).
class ZipStream : public ByteSource {
 public:
  ZipStream(ByteSource* source, uint64_t offset, uint64_t length);

  uint64_t Size() const override { return length_; }
  // Exactly `count` bytes at `at` of the window; does not move the stream's position.
  bool ReadAt(uint64_t at, void* out, size_t count) override;

  // Up to `count` bytes at the position, which moves past them; fewer at the window's
  // end or when the source fails (failed() tells).
  size_t Read(void* out, size_t count);
  uint64_t position() const { return position_; }
  // Minizip's origins (ZLIB_FILEFUNC_SEEK_*); false for any other.
  bool Seek(uint64_t offset, int origin);
  bool failed() const { return failed_; }

 private:
  struct Buffer {
    std::vector<char> bytes;
    uint64_t start = 0;
    size_t size = 0;
    uint64_t used = 0;  // when it last served a read, for replacing the older one
  };

  // Up to `count` bytes at `at`, through the buffers.
  size_t ReadBuffered(uint64_t at, char* out, size_t count);
  // Up to `count` bytes at `at` straight from the source (cut at the window's end).
  size_t ReadThrough(uint64_t at, char* out, size_t count);

  ByteSource* source_;
  uint64_t offset_;
  uint64_t length_;
  uint64_t position_ = 0;
  Buffer buffers_[2];
  uint64_t clock_ = 0;
  bool failed_ = false;
};

// The window as minizip's archive file: each open makes a ZipStream of its own, so every
// writer thread has an independent view of the same source.
class ZipWindow {
 public:
  ZipWindow(ByteSource* source, uint64_t offset, uint64_t length);
  ZipWindow(const ZipWindow&) = delete;
  ZipWindow& operator=(const ZipWindow&) = delete;

  uint64_t length() const { return length_; }
  // Minizip's view of the window (close with unzClose); null when minizip cannot read it
  // as an archive.
  unzFile Open();
  std::unique_ptr<ZipStream> NewStream() const;

 private:
  ByteSource* source_;
  uint64_t offset_;
  uint64_t length_;
};

}  // namespace gc
