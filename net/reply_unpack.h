// The packing layer of server replies: a 4-byte big-endian length N, then a
// zlib stream that inflates to at most N bytes. Portable: no <windows.h>.
#pragma once

#include <cstdint>
#include <string>

namespace gc {
// Largest inflated reply accepted: 64 MiB.
constexpr uint32_t kMaxUnpackedReply = 0x4000000;
}  // namespace gc

// Inflates `packed` into `json`. False (json untouched) for fewer than 4
// bytes, N = 0 or N > 64 MiB, a stream that is not zlib or inflates to more
// than N bytes, or an empty result. A stream shorter than N is accepted.
bool UnpackReply(const std::string& packed, std::string& json);
