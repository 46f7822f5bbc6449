// The package block appended to a setup executable: a JSON configuration and, in an
// installer, a ZIP archive. The block offset is stored in the four bytes before the PE
// signature. Everything here is byte-level so the host-side packer shares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gc {

// Random access to the bytes of a setup file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly `count` bytes at `offset`; false when that many are not there.
  virtual bool ReadAt(uint64_t offset, void* out, size_t count) = 0;
};

// A ByteSource over bytes already in memory (not copied; they must outlive it).
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit MemorySource(const std::string& bytes) : MemorySource(bytes.data(), bytes.size()) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* out, size_t count) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

struct PackageBlock {
  uint32_t block_offset = 0;
  uint32_t file_size = 0;
  std::string config;  // exactly the L bytes of the block
};

// Offsets in the DOS header.
constexpr size_t kHeaderOffsetField = 0x3C;
constexpr size_t kDosHeaderSize = 64;

inline uint32_t LoadLe32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void StoreLe32(void* p, uint32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

// The largest configuration text a block may carry (an uninstaller record of a very
// large payload stays far below it).
constexpr uint32_t kMaxConfigLength = 64u << 20;

// The rule every reader of a setup file's block follows: block offset above 0 and below
// the file size, configuration length inside the file and at most kMaxConfigLength, all
// of it readable. `block` is untouched on failure.
bool ReadPackageBlockFrom(ByteSource& source, PackageBlock* block);

// The block offset field (at header offset - 4) of a file, 0 when the file is too short
// to hold it or cannot be read. Sizes are taken as 32-bit like the installer does.
uint32_t ReadBlockOffsetField(ByteSource& source);

// Install-time checks on a setup file with its block offset (codes of the install
// worker): 3 when the configuration and the archive length field do not fit in the
// file, 5 when the archive does not fit, 2 when the lengths cannot be read, else 0 with
// the archive's position and length. The results are untouched on failure.
int LocateInstallerArchive(ByteSource& file, uint32_t block_offset, uint64_t* archive_offset,
                           uint64_t* archive_length);
// The same on a whole setup file in memory (never 2).
int LocateInstallerArchive(const std::string& file, uint32_t block_offset, size_t* archive_offset,
                           size_t* archive_length);

// Writes `offset` into the block offset field. False when the bytes are too short to
// hold a DOS header and the field.
bool PatchBlockOffset(std::string& bytes, uint32_t offset);

// Appends the block (configuration length, configuration, and when `archive` is given
// its length and bytes) to `image` and patches the block offset to image's old size.
// False when the image cannot take a block offset or a length exceeds 32 bits.
bool AppendPackageBlock(std::string& image, const std::string& config, const std::string* archive);

// Why `image` cannot serve as a program image for a package; empty when it can: it
// must be a PE file (MZ header, PE signature at the header offset, room for the field
// before it) and must not already carry a block (the field must be 0).
std::string CheckProgramImage(const std::string& image);

}  // namespace gc
