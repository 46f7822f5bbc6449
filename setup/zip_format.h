// The ZIP format's record signatures, header sizes and field offsets that the unpacker and
// the packer both read or write, and the unpacker's checks on raw header bytes.
// Byte-level: no <windows.h>, built natively too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "setup/package_block.h"

namespace gc {

constexpr uint32_t kZipLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kZipCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kZipEndRecordSignature = 0x06054b50;

// Fixed sizes: the name follows each header.
constexpr size_t kZipLocalHeaderSize = 30;
constexpr size_t kZipCentralHeaderSize = 46;
constexpr size_t kZipEndRecordSize = 22;
// The largest end-record comment.
constexpr size_t kZipMaxComment = 0xFFFF;

// Local header fields.
constexpr size_t kZipLocalFlags = 6;
constexpr size_t kZipLocalNameLength = 26;
// Central header fields.
constexpr size_t kZipCentralFlags = 8;
constexpr size_t kZipCentralMethod = 10;
constexpr size_t kZipCentralCrc = 16;
constexpr size_t kZipCentralCompressedSize = 20;
constexpr size_t kZipCentralSize = 24;
constexpr size_t kZipCentralNameLength = 28;
constexpr size_t kZipCentralExtraLength = 30;
constexpr size_t kZipCentralCommentLength = 32;
constexpr size_t kZipCentralLocalOffset = 42;
// End record fields.
constexpr size_t kZipEndDiskEntries = 8;
constexpr size_t kZipEndEntries = 10;
constexpr size_t kZipEndDirectorySize = 12;
constexpr size_t kZipEndDirectoryOffset = 16;
constexpr size_t kZipEndCommentLength = 20;

// General purpose flags.
constexpr uint16_t kZipFlagEncrypted = 0x0001;
constexpr uint16_t kZipFlagUtf8 = 0x0800;

// A local header offset that only a ZIP64 extra field can hold.
constexpr uint32_t kZip64Offset = 0xFFFFFFFFu;

inline uint16_t LoadLe16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// The CRC covers the data, not the name: the entry whose central header lies at `central`
// in `archive` (with a name of `name_size` bytes) must have a local header that repeats
// its name and the flags that decide how it reads (UTF-8, encrypted). False when they
// differ or either header cannot be read; a ZIP64 local offset is not checked.
bool LocalHeaderAgrees(ByteSource& archive, uint64_t central, uint64_t name_size);

// True when the bytes are only an end record (and its comment) with no entries.
bool IsEmptyArchive(const char* bytes, size_t size);

}  // namespace gc
