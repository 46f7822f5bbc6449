#include "setup/pe_image.h"

#include <cstring>

#include "setup/package_block.h"

namespace gc {
namespace {

uint16_t Le16(const char* p) { return static_cast<uint16_t>(uint8_t(p[0]) | uint8_t(p[1]) << 8); }

constexpr uint32_t kCoffHeaderSize = 20;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kCheckSumField = 64;  // same place in PE32 and PE32+
constexpr uint32_t kSecurityDirectory = 4;

}  // namespace

bool ReadPeSignatureFields(const std::string& bytes, PeSignatureFields* fields) {
  if (bytes.size() < kDosHeaderSize || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const uint64_t pe = LoadLe32(bytes.data() + kHeaderOffsetField);
  if (pe + 4 + kCoffHeaderSize > bytes.size() || std::memcmp(bytes.data() + pe, "PE\0\0", 4) != 0) return false;
  const uint16_t optional_size = Le16(bytes.data() + pe + 4 + 16);
  const uint64_t optional = pe + 4 + kCoffHeaderSize;
  if (optional + optional_size > bytes.size() || optional_size < 2) return false;
  const uint16_t magic = Le16(bytes.data() + optional);
  // The directory count, then the entries of eight bytes each.
  uint64_t count_at;
  if (magic == kPe32Magic) count_at = 92;
  else if (magic == kPe32PlusMagic) count_at = 108;
  else return false;
  if (count_at + 4 > optional_size) return false;
  const uint32_t count = LoadLe32(bytes.data() + optional + count_at);
  const uint64_t entry = optional + count_at + 4 + 8 * kSecurityDirectory;
  if (count <= kSecurityDirectory || entry + 8 > optional + optional_size) return false;
  fields->checksum_offset = static_cast<uint32_t>(optional + kCheckSumField);
  fields->cert_entry_offset = static_cast<uint32_t>(entry);
  fields->cert_offset = LoadLe32(bytes.data() + entry);
  fields->cert_size = LoadLe32(bytes.data() + entry + 4);
  return true;
}

uint32_t ComputePeChecksum(const std::string& bytes, uint32_t checksum_offset) {
  const uint64_t field_end = uint64_t(checksum_offset) + 4;
  auto byte_at = [&](size_t i) -> uint32_t {
    return i >= checksum_offset && i < field_end ? 0 : uint8_t(bytes[i]);
  };
  uint64_t sum = 0;
  const size_t size = bytes.size();
  for (size_t i = 0; i < size; i += 2) {
    uint32_t word = byte_at(i);
    if (i + 1 < size) word |= byte_at(i + 1) << 8;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + size);
}

bool ClearCertificateEntry(std::string* bytes) {
  PeSignatureFields fields;
  if (!ReadPeSignatureFields(*bytes, &fields)) return false;
  if (fields.cert_offset == 0 && fields.cert_size == 0) return false;
  std::memset(&(*bytes)[fields.cert_entry_offset], 0, 8);
  StoreLe32(&(*bytes)[fields.checksum_offset], ComputePeChecksum(*bytes, fields.checksum_offset));
  return true;
}

std::string FileVersionFromResource(const std::string& resource) {
  // VS_FIXEDFILEINFO starts with its signature, then the structure version and the
  // file version as two 32-bit halves (most significant first).
  static const char kSignature[] = "\xBD\x04\xEF\xFE";
  size_t at = resource.find(std::string(kSignature, 4));
  // The structure is 32-bit aligned inside the resource.
  while (at != std::string::npos && at % 4 != 0) at = resource.find(std::string(kSignature, 4), at + 1);
  if (at == std::string::npos || at + 16 > resource.size()) return std::string();
  const uint32_t ms = LoadLe32(resource.data() + at + 8);
  const uint32_t ls = LoadLe32(resource.data() + at + 12);
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
         std::to_string(ls & 0xFFFF);
}

}  // namespace gc
