#include "setup/zip_format.h"

#include <cstring>
#include <vector>

namespace gc {

bool LocalHeaderAgrees(ByteSource& archive, uint64_t central, uint64_t name_size) {
  if (central == 0 || name_size > 0xFFFF) return false;
  const size_t name = static_cast<size_t>(name_size);
  std::vector<uint8_t> c(kZipCentralHeaderSize + name), l(kZipLocalHeaderSize + name);
  if (!archive.ReadAt(central, c.data(), c.size())) return false;
  if (LoadLe32(c.data()) != kZipCentralHeaderSignature) return false;
  const uint64_t local = LoadLe32(c.data() + kZipCentralLocalOffset);
  if (local == kZip64Offset) return true;
  if (!archive.ReadAt(local, l.data(), l.size())) return false;
  return LoadLe32(l.data()) == kZipLocalHeaderSignature && LoadLe16(l.data() + kZipLocalNameLength) == name_size &&
         std::memcmp(l.data() + kZipLocalHeaderSize, c.data() + kZipCentralHeaderSize, name) == 0 &&
         ((LoadLe16(l.data() + kZipLocalFlags) ^ LoadLe16(c.data() + kZipCentralFlags)) &
          (kZipFlagUtf8 | kZipFlagEncrypted)) == 0;
}

bool IsEmptyArchive(const char* bytes, size_t size) {
  if (size < kZipEndRecordSize || LoadLe32(bytes) != kZipEndRecordSignature) return false;
  return LoadLe16(bytes + kZipEndDiskEntries) == 0 && LoadLe16(bytes + kZipEndEntries) == 0 &&
         LoadLe32(bytes + kZipEndDirectorySize) == 0 && LoadLe32(bytes + kZipEndDirectoryOffset) == 0 &&
         kZipEndRecordSize + LoadLe16(bytes + kZipEndCommentLength) == size;
}

}  // namespace gc
