// The ".uir" container: magic ".uir", u32 json_len, the JSON area, u32 count,
// then count records of (u32 id, u32 size, payload). All little-endian.
// Parsing never reads past the buffer: a JSON area that does not fit rejects
// the pack; records cut off by the end are dropped and reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace gc {

enum class UirParseStatus {
  kOk,
  kBadMagic,         // first four bytes are not ".uir" (or fewer than four)
  kJsonTruncated,    // json_len runs past the end: nothing usable
  kRecordsTruncated  // the count or a record runs past the end; earlier records kept
};

struct UirContainer {
  std::string json;                         // text before the first NUL of the JSON area
  std::map<int32_t, std::string> records;   // a later record with the same id replaces an earlier one
  uint32_t declared_count = 0;              // the count field as stored
};

// Parses `size` bytes at `data` into `out` (cleared first). `out` holds the
// usable part for kOk and kRecordsTruncated and is empty otherwise.
UirParseStatus ParseUirContainer(const void* data, size_t size, UirContainer* out);

// True when the status leaves a loadable pack.
inline bool UirUsable(UirParseStatus s) {
  return s == UirParseStatus::kOk || s == UirParseStatus::kRecordsTruncated;
}

// Builds a container image (the builder's and the tests' writer).
std::string WriteUirContainer(const std::string& json,
                              const std::map<int32_t, std::string>& records);

}  // namespace gc
