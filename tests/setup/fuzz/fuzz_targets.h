// Property checks of the parsers that meet bytes someone else may have written: the
// package block of a setup file (with the install's archive check), the uninstaller
// record, the skin-pack container and its PNG images, the firmware's SMBIOS tables and the install archive's
// ZIP headers. Shared by the
// fuzzers (run.sh) and the corpus replay test. Each returns an empty text when the input
// is handled, otherwise what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gc {

// The input as a whole setup file: ReadPackageBlockFrom, the block offset field and
// LocateInstallerArchive with that offset and with the input's first word.
std::string CheckPackageBlockInput(const uint8_t* data, size_t size);

// The input as an uninstaller record's text: the start-up reading, every recorded path
// decoded as the uninstaller decodes it, and the record written back.
std::string CheckUninstallerRecordInput(const uint8_t* data, size_t size);

// The input as a ".uir" skin pack: the container, its document, and a rebuilt pack.
std::string CheckSkinPackInput(const uint8_t* data, size_t size);

// The input as one of a skin pack's PNG images: the header check and, for an image the
// reader takes, the decode into guarded rows (premultiplied colour never above alpha).
std::string CheckSkinImageInput(const uint8_t* data, size_t size);

// The input as an SMBIOS structure table and as the BIOS window holding an entry point.
std::string CheckSmbiosInput(const uint8_t* data, size_t size);

// The input as a ZIP archive: the empty-archive test, and the local header check of every
// central header found in it (with its name length, a wrong one and an impossible one).
std::string CheckZipHeadersInput(const uint8_t* data, size_t size);

}  // namespace gc
