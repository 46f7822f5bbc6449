// Deterministic ZIP writing and a small central-directory reader for listing archives.
// No timestamps, owners or permissions of the host leak into the output: every entry
// carries 1980-01-01 00:00 and DOS attributes only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/zip_format.h"

namespace gc {

// A file's data as it goes into the archive: deflated, with the CRC and size of the
// original. Made on any thread; entries compress independently of one another, so the
// archive is the same whichever thread made which entry.
struct DeflatedEntry {
  std::string packed;
  uint32_t crc = 0;
  uint64_t size = 0;
};

// Deflates `data` into `entry`, reusing the capacity `entry->packed` already has. False
// on a zlib error or data beyond 32-bit ZIP sizes.
bool DeflateEntry(const std::string& data, DeflatedEntry* entry);

class ZipWriter {
 public:
  // Names are UTF-8 and flagged so (general purpose bit 11) unless told otherwise; an
  // unflagged name is read in the installing machine's ANSI code page.
  void SetUtf8Names(bool utf8) { utf8_names_ = utf8; }
  // A directory entry; `name` ends with "/".
  void AddDirectory(const std::string& name);
  // A deflated file entry. False when zlib fails or the data exceeds 32-bit ZIP limits.
  bool AddFile(const std::string& name, const std::string& data);
  // The same entry from data deflated beforehand (DeflateEntry).
  bool AddDeflated(const std::string& name, const DeflatedEntry& entry);
  // Room for this many bytes of local entries, so a large archive is not moved while it grows.
  void Reserve(uint64_t bytes);
  // The whole archive (local entries, central directory, end record), built in place and
  // handed over: call it once. False when the archive needs ZIP64 (more than 65535 entries
  // or 4 GiB), or on a second call.
  bool Finish(std::string* archive);

 private:
  struct Entry {
    std::string name;
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint32_t compressed;
    uint32_t size;
    uint32_t offset;
    uint32_t attributes;
  };
  bool Add(const std::string& name, uint16_t method, uint32_t crc, const std::string& stored,
           uint64_t size, uint32_t attributes);
  std::string body_;
  std::vector<Entry> entries_;
  bool failed_ = false;
  bool utf8_names_ = true;
};

struct ZipEntryInfo {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t compressed = 0;
  uint32_t size = 0;
};

// Lists the central directory of an archive held in memory. False (with `why`) when no
// valid end record or directory is found.
bool ListZipEntries(const std::string& archive, std::vector<ZipEntryInfo>* entries, std::string* why);

// Deflates with zlib's raw format at the best level into `out` (replacing its content,
// keeping its capacity); false on a zlib error.
bool DeflateRaw(const std::string& data, std::string* out);

}  // namespace gc
