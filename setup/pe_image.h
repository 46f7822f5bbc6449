// The few PE header fields a setup file's signature touches: the checksum and the
// certificate-table entry (data directory 4, which holds a file offset, not an address).
// Byte-level, so the packer and the native tests share it.
#pragma once

#include <cstdint>
#include <string>

namespace gc {

struct PeSignatureFields {
  uint32_t checksum_offset = 0;    // file offset of the optional header's CheckSum
  uint32_t cert_entry_offset = 0;  // file offset of the certificate-table entry
  uint32_t cert_offset = 0;        // the entry: file offset of the certificate table
  uint32_t cert_size = 0;          // and its size in bytes; both 0 when unsigned
};

// Finds the fields in `bytes` (the file, or at least its headers). False when the bytes
// are no PE file with an optional header that has a certificate-table entry; `fields` is
// untouched then.
bool ReadPeSignatureFields(const std::string& bytes, PeSignatureFields* fields);

// The PE checksum of `bytes` as the image loader and signing tools compute it: 16-bit
// sums with the carry folded back, the CheckSum field itself counted as 0, plus the
// length.
uint32_t ComputePeChecksum(const std::string& bytes, uint32_t checksum_offset);

// A copy of a signed program image is no longer signed: its certificate-table entry
// points past its end. Clears that entry and writes the checksum of the whole of
// `bytes`. Returns true when it changed something; an unsigned or non-PE file is left
// as it is.
bool ClearCertificateEntry(std::string* bytes);

// The file version ("a.b.c.d") of a version resource (VS_VERSIONINFO bytes); empty when
// the fixed file information is not there.
std::string FileVersionFromResource(const std::string& resource);

}  // namespace gc
