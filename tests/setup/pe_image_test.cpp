// The signature fields of a program image: found in PE32 and PE32+ headers, cleared in
// an uninstaller copy with the checksum made right for the whole copy.
#include <gtest/gtest.h>

#include <string>

#include "setup/package_block.h"
#include "setup/pe_image.h"

namespace {

// MZ header, PE signature at 0x80, a COFF header and an optional header of the given
// magic with 16 data directories; the security entry says (offset, size).
std::string Image(uint16_t magic, uint32_t cert_offset, uint32_t cert_size, size_t size = 0x400) {
  std::string b(size, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  gc::StoreLe32(&b[0x3C], 0x80);
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  const size_t optional = 0x80 + 24;
  const bool plus = magic == 0x20B;
  const uint16_t optional_size = plus ? 240 : 224;
  b[0x80 + 4 + 16] = static_cast<char>(optional_size & 0xFF);
  b[optional] = static_cast<char>(magic & 0xFF);
  b[optional + 1] = static_cast<char>(magic >> 8);
  const size_t count = optional + (plus ? 108 : 92);
  gc::StoreLe32(&b[count], 16);
  gc::StoreLe32(&b[count + 4 + 32], cert_offset);
  gc::StoreLe32(&b[count + 4 + 36], cert_size);
  for (size_t i = 0x300; i < size; ++i) b[i] = static_cast<char>(i * 7);
  return b;
}

TEST(PeImage, FindsTheFieldsInBothHeaderKinds) {
  struct Case {
    const char* name;
    uint16_t magic;
    uint32_t checksum_offset, entry_offset;
  } cases[] = {
      {"PE32", 0x10B, 0x80 + 24 + 64, 0x80 + 24 + 96 + 32},
      {"PE32+", 0x20B, 0x80 + 24 + 64, 0x80 + 24 + 112 + 32},
  };
  for (const Case& c : cases) {
    gc::PeSignatureFields fields;
    ASSERT_TRUE(gc::ReadPeSignatureFields(Image(c.magic, 0x3F8, 0x10), &fields)) << c.name;
    EXPECT_EQ(fields.checksum_offset, c.checksum_offset) << c.name;
    EXPECT_EQ(fields.cert_entry_offset, c.entry_offset) << c.name;
    EXPECT_EQ(fields.cert_offset, 0x3F8u) << c.name;
    EXPECT_EQ(fields.cert_size, 0x10u) << c.name;
  }
}

TEST(PeImage, RefusesWhatIsNoFullHeader) {
  std::string few_directories = Image(0x10B, 8, 8);
  gc::StoreLe32(&few_directories[0x80 + 24 + 92], 4);  // no entry 4
  std::string short_optional = Image(0x10B, 8, 8);
  short_optional[0x80 + 20] = 90;
  std::string rom = Image(0x107, 8, 8);
  std::string moved = Image(0x10B, 8, 8);
  gc::StoreLe32(&moved[0x3C], 0x3FC);  // PE signature past the end of the header room
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"DOS header only", Image(0x10B, 8, 8).substr(0, 64)},
      {"cut inside the optional header", Image(0x10B, 8, 8).substr(0, 0x80 + 24 + 100)},
      {"four data directories", few_directories},
      {"optional header too short", short_optional},
      {"unknown magic", rom},
      {"signature out of range", moved},
  };
  for (const Case& c : cases) {
    gc::PeSignatureFields fields;
    fields.cert_size = 77;
    std::string bytes = c.bytes;
    EXPECT_FALSE(gc::ReadPeSignatureFields(bytes, &fields)) << c.name;
    EXPECT_EQ(fields.cert_size, 77u) << c.name << ": untouched";
    EXPECT_FALSE(gc::ClearCertificateEntry(&bytes)) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST(PeImage, ChecksumFoldsCarriesSkipsItsFieldAndAddsTheLength) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t field;
    uint32_t expected;
  } cases[] = {
      {"two words", std::string("\x01\x00\x02\x00", 4), 100, 3 + 4},
      {"carry folded", std::string("\xFF\xFF\xFF\xFF", 4), 100, 0xFFFF + 4},
      {"odd length", std::string("\x01\x00\x05", 3), 100, 6 + 3},
      {"field counted as zero", std::string("\x01\x00\xAA\xBB\xCC\xDD\x02\x00", 8), 2, 3 + 8},
  };
  for (const Case& c : cases) EXPECT_EQ(gc::ComputePeChecksum(c.bytes, c.field), c.expected) << c.name;
}

TEST(PeImage, ClearingTheEntryTouchesOnlyItAndTheChecksum) {
  // A signed image with the uninstaller record appended: the entry points at nothing.
  std::string image = Image(0x10B, 0x5000, 0x800);
  gc::PeSignatureFields fields;
  ASSERT_TRUE(gc::ReadPeSignatureFields(image, &fields));
  gc::StoreLe32(&image[fields.checksum_offset], 0x12345678);
  std::string copy = image + std::string("\x10\0\0\0{\"mode\":0}\n", 15);
  ASSERT_TRUE(gc::ClearCertificateEntry(&copy));
  gc::PeSignatureFields after;
  ASSERT_TRUE(gc::ReadPeSignatureFields(copy, &after));
  EXPECT_EQ(after.cert_offset, 0u);
  EXPECT_EQ(after.cert_size, 0u);
  EXPECT_EQ(gc::LoadLe32(copy.data() + after.checksum_offset), gc::ComputePeChecksum(copy, after.checksum_offset));
  for (size_t i = 0; i < copy.size(); ++i) {
    const bool field = (i >= fields.checksum_offset && i < fields.checksum_offset + 4u) ||
                       (i >= fields.cert_entry_offset && i < fields.cert_entry_offset + 8u);
    if (!field) {
      ASSERT_EQ(copy[i], i < image.size() ? image[i] : copy[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(copy.substr(image.size()), std::string("\x10\0\0\0{\"mode\":0}\n", 15)) << "the record stays";

  // An unsigned image is left exactly as it is.
  std::string plain = Image(0x10B, 0, 0);
  const std::string before = plain;
  EXPECT_FALSE(gc::ClearCertificateEntry(&plain));
  EXPECT_EQ(plain, before);
}

TEST(PeImage, FileVersionFromTheFixedInformation) {
  auto resource = [](size_t at, uint32_t ms, uint32_t ls) {
    std::string r(at + 52, 'x');
    gc::StoreLe32(&r[at], 0xFEEF04BD);
    gc::StoreLe32(&r[at + 4], 0x10000);
    gc::StoreLe32(&r[at + 8], ms);
    gc::StoreLe32(&r[at + 12], ls);
    return r;
  };
  EXPECT_EQ(gc::FileVersionFromResource(resource(40, 0x00010000, 0x00000008)), "1.0.0.8");
  EXPECT_EQ(gc::FileVersionFromResource(resource(40, 0x0002000A, 0xFFFF0003)), "2.10.65535.3");
  EXPECT_EQ(gc::FileVersionFromResource(resource(41, 1, 1)), "") << "unaligned: text that looks like it";
  EXPECT_EQ(gc::FileVersionFromResource(resource(40, 1, 1).substr(0, 50)), "") << "cut short";
  EXPECT_EQ(gc::FileVersionFromResource(""), "");
}

}  // namespace
