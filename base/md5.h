// MD5 message digest (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

namespace gc {

constexpr size_t kMd5DigestSize = 16;

// The 16-byte digest of size bytes at data (data may be null when size is 0).
void Md5Digest(const void* data, size_t size, uint8_t digest[kMd5DigestSize]);

}  // namespace gc

// The digest of length bytes at data as 32 upper-case hexadecimal characters.
// A null data pointer or a length of 0 gives 32 "0" characters, not the digest
// of the empty message. The result lives in one buffer per thread that the
// next call on the same thread overwrites: copy it before calling again.
const char* Md5Hex(const void* data, size_t length);
