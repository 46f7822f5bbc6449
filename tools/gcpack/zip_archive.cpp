/*
 * Builds ZIP archives in memory and reads back their central directory. File data is deflated by
 * DeflateEntry, inside AddFile or beforehand by the caller, and every entry then goes through Add,
 * which appends header and data to `body_` and remembers in `entries_` what the directory will
 * need. Finish turns those records into the central directory and end record and leaves the writer
 * spent. A refused entry sets `failed_`, which nothing resets, so Finish cannot hand out an
 * archive that lacks it. ListZipEntries works on its own, from the end record back to the
 * directory.
 */
#include "tools/gcpack/zip_archive.h"

#include <zlib.h>

#include "setup/package_block.h"

namespace gc {
namespace {

// DOS dates pack the years since 1980 from bit 9, the month from bit 5 and the day below: 0, 1 and
// 1 give 0x0021.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kVersion = 20;
constexpr uint32_t kDirectoryAttribute = 0x10;
constexpr uint32_t kArchiveAttribute = 0x20;

// ZIP numbers are little-endian: 0x0102 is written as 02 01.
void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  char b[4];
  StoreLe32(b, v);
  out.append(b, 4);
}
// The caller makes sure that `at + 1` is inside the string. The uint8_t casts keep a byte such as
// 0xFF from being sign-extended where char is signed.
uint16_t Load16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

}  // namespace

bool DeflateRaw(const std::string& data, std::string* out) {
  z_stream z{};
  // Negative window bits make zlib leave out its own header and checksum; a ZIP entry holds the
  // bare deflate stream.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  // resize keeps a reused buffer's capacity; only growth is zero-filled.
  size_t bound = deflateBound(&z, static_cast<uLong>(data.size())) + 16;
  // With at least deflateBound bytes of room, the single Z_FINISH call below can complete the
  // stream.
  if (out->size() < bound) out->resize(bound);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&(*out)[0]);
  z.avail_out = static_cast<uInt>(out->size());
  int rc = deflate(&z, Z_FINISH);
  out->resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

bool DeflateEntry(const std::string& data, DeflatedEntry* entry) {
  // The size test comes first because zlib's counters take the length as a 32-bit uInt.
  if (data.size() >= 0xFFFFFFFFu || !DeflateRaw(data, &entry->packed)) return false;
  entry->crc = static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  entry->size = data.size();
  return true;
}

// A directory is stored (method 0) without data, so its CRC and sizes are 0. A refusal by Add is
// not returned here but still makes Finish fail.
void ZipWriter::AddDirectory(const std::string& name) {
  Add(name, 0, 0, std::string(), 0, kDirectoryAttribute);
}

bool ZipWriter::AddFile(const std::string& name, const std::string& data) {
  DeflatedEntry entry;
  if (!DeflateEntry(data, &entry)) {
    failed_ = true;
    return false;
  }
  return AddDeflated(name, entry);
}

bool ZipWriter::AddDeflated(const std::string& name, const DeflatedEntry& entry) {
  return Add(name, 8, entry.crc, entry.packed, entry.size, kArchiveAttribute);
}

bool ZipWriter::Add(const std::string& name, uint16_t method, uint32_t crc, const std::string& stored,
                    uint64_t size, uint32_t attributes) {
  // Tested before anything is appended, so a refused entry leaves `body_` as it was. The sum is
  // bounded because offsets and sizes are 32-bit fields.
  if (name.size() > 0xFFFF || body_.size() + kZipLocalHeaderSize + name.size() + stored.size() >= 0xFFFFFFFFu) {
    failed_ = true;
    return false;
  }
  // The offset is the length of `body_` before this entry's header goes in, so this record has to
  // be built before the first Put32.
  Entry e{name, utf8_names_ ? kZipFlagUtf8 : uint16_t(0), method, crc, static_cast<uint32_t>(stored.size()), static_cast<uint32_t>(size),
          static_cast<uint32_t>(body_.size()), attributes};
  Put32(body_, kZipLocalHeaderSignature);
  Put16(body_, kVersion);
  Put16(body_, e.flags);
  Put16(body_, method);
  Put16(body_, kDosTime);
  Put16(body_, kDosDate);
  Put32(body_, e.crc);
  Put32(body_, e.compressed);
  Put32(body_, e.size);
  Put16(body_, static_cast<uint16_t>(name.size()));
  Put16(body_, 0);
  body_ += name;
  body_ += stored;
  entries_.push_back(std::move(e));
  return true;
}

// Only a hint: a size that Add could not reach anyway is ignored.
void ZipWriter::Reserve(uint64_t bytes) {
  if (bytes < 0xFFFFFFFFu) body_.reserve(static_cast<size_t>(bytes));
}

bool ZipWriter::Finish(std::string* archive) {
  if (failed_ || entries_.size() > 0xFFFF) return false;
  std::string central;
  for (const Entry& e : entries_) {
    Put32(central, kZipCentralHeaderSignature);
    Put16(central, kVersion);  // made by: MS-DOS attributes
    Put16(central, kVersion);
    Put16(central, e.flags);
    Put16(central, e.method);
    Put16(central, kDosTime);
    Put16(central, kDosDate);
    Put32(central, e.crc);
    Put32(central, e.compressed);
    Put32(central, e.size);
    Put16(central, static_cast<uint16_t>(e.name.size()));
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, e.attributes);
    Put32(central, e.offset);
    central += e.name;
  }
  // Checked before `body_` is swapped out, as the end record's offset and size fields are 32 bits
  // wide.
  if (uint64_t(body_.size()) + central.size() + kZipEndRecordSize >= 0xFFFFFFFFu) return false;
  std::string out;
  out.swap(body_);
  const uint16_t count = static_cast<uint16_t>(entries_.size());
  entries_.clear();
  failed_ = true;  // spent
  // Taken before the directory is appended. One file "a.txt" with 10 packed bytes gives 30 + 5 +
  // 10 = 45 here, a directory of 46 + 5 = 51 bytes and an archive of 45 + 51 + 22 = 118.
  uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, kZipEndRecordSignature);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, count);
  Put16(out, count);
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, directory_offset);
  Put16(out, 0);
  archive->swap(out);
  return true;
}

bool ListZipEntries(const std::string& archive, std::vector<ZipEntryInfo>* entries, std::string* why) {
  entries->clear();
  if (archive.size() < kZipEndRecordSize) {
    *why = "too short for a ZIP archive";
    return false;
  }
  // The end record sits in the last bytes, its comment after it.
  const size_t reach = kZipEndRecordSize + kZipMaxComment;
  size_t lowest = archive.size() > reach ? archive.size() - reach : 0;
  size_t end = std::string::npos;
  // Runs backwards from the last place where a whole record fits. For 100 bytes and a 22-byte
  // record `at` starts as 79, and the decrement in the condition makes 78 the first position
  // tested.
  for (size_t at = archive.size() - kZipEndRecordSize + 1; at-- > lowest;) {
    if (LoadLe32(archive.data() + at) == kZipEndRecordSignature) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) {
    *why = "no ZIP end-of-central-directory record";
    return false;
  }
  uint16_t count = Load16(archive, end + kZipEndEntries);
  uint32_t size = LoadLe32(archive.data() + end + kZipEndDirectorySize);
  uint32_t offset = LoadLe32(archive.data() + end + kZipEndDirectoryOffset);
  // Added in 64 bits so that two large fields cannot wrap round and pass.
  if (uint64_t(offset) + size > end) {
    *why = "the central directory lies outside the archive";
    return false;
  }
  size_t at = offset;
  for (uint16_t i = 0; i < count; ++i) {
    // The fixed part must fit before any of its fields is read.
    if (at + kZipCentralHeaderSize > offset + size ||
        LoadLe32(archive.data() + at) != kZipCentralHeaderSignature) {
      *why = "damaged central directory entry " + std::to_string(i);
      return false;
    }
    ZipEntryInfo info;
    info.flags = Load16(archive, at + kZipCentralFlags);
    info.method = Load16(archive, at + kZipCentralMethod);
    info.crc = LoadLe32(archive.data() + at + kZipCentralCrc);
    info.compressed = LoadLe32(archive.data() + at + kZipCentralCompressedSize);
    info.size = LoadLe32(archive.data() + at + kZipCentralSize);
    size_t name_length = Load16(archive, at + kZipCentralNameLength);
    size_t extra = Load16(archive, at + kZipCentralExtraLength);
    size_t comment = Load16(archive, at + kZipCentralCommentLength);
    // The three variable lengths come from the archive itself, so they are checked before the name
    // is copied or `at` moves on. Entries listed before a damaged one stay in `entries`.
    if (at + kZipCentralHeaderSize + name_length + extra + comment > offset + size) {
      *why = "damaged central directory entry " + std::to_string(i);
      return false;
    }
    info.name = archive.substr(at + kZipCentralHeaderSize, name_length);
    entries->push_back(std::move(info));
    at += kZipCentralHeaderSize + name_length + extra + comment;
  }
  return true;
}

}  // namespace gc
