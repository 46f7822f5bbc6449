#include "setup/package_block.h"

#include <cstring>
#include <exception>

namespace gc {

bool MemorySource::ReadAt(uint64_t offset, void* out, size_t count) {
  if (offset > size_ || count > size_ - offset) return false;
  if (count) std::memcpy(out, data_ + offset, count);
  return true;
}

uint32_t ReadBlockOffsetField(ByteSource& source) {
  uint8_t header[kDosHeaderSize];
  if (!source.ReadAt(0, header, sizeof header)) return 0;
  uint32_t header_offset = LoadLe32(header + kHeaderOffsetField);
  if (header_offset < 4) return 0;
  uint8_t field[4];
  if (!source.ReadAt(header_offset - 4, field, sizeof field)) return 0;
  return LoadLe32(field);
}

bool ReadPackageBlockFrom(ByteSource& source, PackageBlock* block) {
  // Sizes are 32-bit in the format; a larger file is read through its low 32 bits.
  uint32_t file_size = static_cast<uint32_t>(source.Size());
  uint32_t block_offset = ReadBlockOffsetField(source);
  if (block_offset == 0 || block_offset >= file_size) return false;
  uint8_t length_bytes[4];
  if (!source.ReadAt(block_offset, length_bytes, sizeof length_bytes)) return false;
  uint32_t length = LoadLe32(length_bytes);
  if (file_size - block_offset < 4 || length > file_size - block_offset - 4) return false;
  // No record or configuration comes near this; a larger claim is a damaged or hostile
  // file and must fail as one, not exhaust the memory of a 32-bit process.
  if (length > kMaxConfigLength) return false;
  std::string config;
  try {
    config.assign(length, '\0');
  } catch (const std::exception&) {
    return false;
  }
  if (length && !source.ReadAt(uint64_t(block_offset) + 4, &config[0], length)) return false;
  block->block_offset = block_offset;
  block->file_size = file_size;
  block->config = std::move(config);
  return true;
}

int LocateInstallerArchive(ByteSource& file, uint32_t block_offset, uint64_t* archive_offset,
                           uint64_t* archive_length) {
  const uint64_t size = file.Size();
  if (block_offset > size || size - block_offset < 8) return 3;
  uint8_t field[4];
  if (!file.ReadAt(block_offset, field, sizeof field)) return 2;
  const uint64_t length = LoadLe32(field);
  if (uint64_t(block_offset) + 8 + length > size) return 3;
  if (!file.ReadAt(uint64_t(block_offset) + 4 + length, field, sizeof field)) return 2;
  const uint64_t z = LoadLe32(field);
  if (z > size - block_offset - 8 - length) return 5;
  *archive_offset = uint64_t(block_offset) + 8 + length;
  *archive_length = z;
  return 0;
}

int LocateInstallerArchive(const std::string& file, uint32_t block_offset, size_t* archive_offset,
                           size_t* archive_length) {
  MemorySource source(file);
  uint64_t offset = 0, length = 0;
  const int code = LocateInstallerArchive(source, block_offset, &offset, &length);
  if (code != 0) return code;
  *archive_offset = static_cast<size_t>(offset);
  *archive_length = static_cast<size_t>(length);
  return 0;
}

bool PatchBlockOffset(std::string& bytes, uint32_t offset) {
  if (bytes.size() < kDosHeaderSize) return false;
  uint32_t header_offset = LoadLe32(bytes.data() + kHeaderOffsetField);
  if (header_offset < kDosHeaderSize + 4 || header_offset > bytes.size()) return false;
  StoreLe32(&bytes[header_offset - 4], offset);
  return true;
}

bool AppendPackageBlock(std::string& image, const std::string& config, const std::string* archive) {
  uint64_t total = uint64_t(image.size()) + 4 + config.size() + (archive ? 4 + archive->size() : 0);
  if (total > 0xFFFFFFFFu) return false;
  uint32_t offset = static_cast<uint32_t>(image.size());
  std::string patched = image;
  if (!PatchBlockOffset(patched, offset)) return false;
  uint8_t length[4];
  StoreLe32(length, static_cast<uint32_t>(config.size()));
  patched.append(reinterpret_cast<const char*>(length), 4);
  patched += config;
  if (archive) {
    StoreLe32(length, static_cast<uint32_t>(archive->size()));
    patched.append(reinterpret_cast<const char*>(length), 4);
    patched += *archive;
  }
  image.swap(patched);
  return true;
}

std::string CheckProgramImage(const std::string& image) {
  if (image.size() < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z')
    return "not a Windows program image (no MZ header)";
  uint32_t header_offset = LoadLe32(image.data() + kHeaderOffsetField);
  if (header_offset < kDosHeaderSize + 4 || uint64_t(header_offset) + 4 > image.size() ||
      std::memcmp(image.data() + header_offset, "PE\0\0", 4) != 0)
    return "not a Windows program image (no PE signature after a full DOS header)";
  if (LoadLe32(image.data() + header_offset - 4) != 0)
    return "the image already carries a package block (its block offset field is not 0)";
  return std::string();
}

}  // namespace gc
