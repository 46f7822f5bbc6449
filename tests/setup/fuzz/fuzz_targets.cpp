#include "tests/setup/fuzz/fuzz_targets.h"

#include <cstring>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "net/machine_identity.h"
#include "setup/package_block.h"
#include "setup/startup_settings.h"
#include "setup/zip_format.h"
#include "ui/png_decode.h"
#include "ui/uir_document.h"
#include "ui/uir_pack.h"

namespace gc {

namespace {

std::string Bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// A recorded path as the uninstaller reads it: the Base64 text decoded to bytes. The
// bytes must encode and decode back to themselves.
std::string CheckRecordedPath(const JValue& value) {
  const std::string bytes = Base64DecodeBytes(value.ToText());
  const std::string encoded = Base64EncodeBytes(bytes.data(), bytes.size());
  if (Base64DecodeBytes(encoded.c_str()) != bytes) return "a recorded path does not survive Base64";
  return "";
}

}  // namespace

std::string CheckPackageBlockInput(const uint8_t* data, size_t size) {
  const std::string file = Bytes(data, size);
  MemorySource source(file);
  const uint32_t field = ReadBlockOffsetField(source);
  PackageBlock block;
  block.config = "untouched";
  const bool read = ReadPackageBlockFrom(source, &block);
  if (read) {
    if (block.block_offset != field) return "the block does not start at the offset field";
    if (block.block_offset == 0 || block.block_offset >= size || size - block.block_offset < 4)
      return "a block accepted outside the file";
    const uint32_t length = LoadLe32(data + block.block_offset);
    if (length > size - block.block_offset - 4) return "a configuration accepted past the end";
    if (block.config != file.substr(block.block_offset + 4, length))
      return "the configuration is not the bytes after its length";
    StartupSettings settings;
    ReadStartupConfig(true, block.config, &settings);
  } else if (block.config != "untouched") {
    return "a refused block changed the result";
  }
  std::vector<uint32_t> offsets = {field, block.block_offset};
  if (size >= 4) offsets.push_back(LoadLe32(data));
  for (uint32_t offset : offsets) {
    size_t at = 12345, length = 67890;
    const int code = LocateInstallerArchive(file, offset, &at, &length);
    if (code == 0) {
      if (at > size || length > size - at) return "an archive located outside the file";
      if (at < uint64_t(offset) + 8) return "the archive overlaps the block's fields";
    } else if (code != 3 && code != 5) {
      return "LocateInstallerArchive returned an unknown code";
    } else if (at != 12345 || length != 67890) {
      return "a refused archive changed the result";
    }
  }
  return "";
}

std::string CheckUninstallerRecordInput(const uint8_t* data, size_t size) {
  const std::string text = Bytes(data, size);
  StartupSettings settings;
  const bool mode_read = ReadStartupConfig(true, text, &settings);
  if (mode_read != settings.mode_read) return "the mode result and the settings disagree";
  JValue record;
  if (!ParsePackageConfig(text, &record)) {
    if (mode_read) return "a mode read from a text that does not parse";
    return "";
  }
  std::string fault = CheckRecordedPath(record.Get("setup").Get("root"));
  for (const char* list : {"files", "folders"}) {
    const JValue& items = record.Get(list);
    for (int i = 0; fault.empty() && i < items.Size(); ++i) fault = CheckRecordedPath(items.Get(i));
  }
  if (!fault.empty()) return fault;
  for (const char* kind : {"desktop", "taskbar"}) {
    const JValue& entries = record.Get("setup").Get("shortcut").Get(kind);
    for (int i = 0; i < entries.Size(); ++i) {
      entries.Get(i).Get("file").ToText();
      entries.Get(i).Get("name").ToText();
    }
  }
  const JValue& commands = record.Get("uninstrun");
  for (int i = 0; i < commands.Size(); ++i) commands.Get(i).ToText();
  // The installer writes records with WriteJson; what it writes must read back. Two
  // JSON rules keep this from being exact: a real with an integral value reads back as
  // an integer ("-0" as 0), and a backslash before "u" and a hex digit is written
  // unescaped, so it reads back as an escape. Recorded paths are Base64 and meet neither.
  const std::string written = WriteJson(record);
  JValue again;
  if (!ParsePackageConfig(written, &again)) return "a written record does not parse";
  if (written.find("\\u") == std::string::npos) {
    const std::string rewritten = WriteJson(again);
    JValue third;
    if (!ParsePackageConfig(rewritten, &third) || WriteJson(third) != rewritten)
      return "a record changes when written again";
    if (std::string(record.Get("setup").Get("root").ToText()) != again.Get("setup").Get("root").ToText())
      return "the install folder changes when the record is written";
  }
  return "";
}

std::string CheckSkinPackInput(const uint8_t* data, size_t size) {
  UirContainer pack;
  const UirParseStatus status = ParseUirContainer(data, size, &pack);
  if (!UirUsable(status)) {
    if (!pack.json.empty() || !pack.records.empty()) return "a refused pack left content";
    return "";
  }
  if (pack.json.size() > size) return "the document is larger than the pack";
  size_t payload = 0;
  for (const auto& record : pack.records) payload += record.second.size();
  if (payload > size) return "the records are larger than the pack";
  UirDocument document;
  document.Load(pack);
  document.GetRect("MainWindow/pos", nullptr);
  document.GetColor("MainWindow/bkcolor", nullptr);
  std::string blob;
  for (const auto& record : pack.records) document.GetBlob("image", record.first, blob);
  // A rebuilt pack reads back as the same content.
  const std::string rebuilt = WriteUirContainer(pack.json, pack.records);
  UirContainer again;
  if (ParseUirContainer(rebuilt.data(), rebuilt.size(), &again) != UirParseStatus::kOk)
    return "a rebuilt pack does not parse";
  if (again.json != pack.json || again.records != pack.records) return "a rebuilt pack reads back differently";
  return "";
}

std::string CheckSkinImageInput(const uint8_t* data, size_t size) {
  PngHeader header;
  const PngStatus status = ReadPngHeader(data, size, &header);
  if (status != PngStatus::kOk) {
    if (header.width || header.height) return "a refused image changed the header";
    return "";
  }
  if (header.width == 0 || header.height == 0) return "an image without pixels was taken";
  const size_t channels = header.alpha ? 4 : 3;
  const uint64_t row = uint64_t(header.width) * channels;
  // The rows of a larger image are not worth a fuzzer's memory.
  if (row * header.height > (16u << 20)) return "";
  constexpr unsigned char kGuard = 0xA5;
  std::vector<unsigned char> rows(static_cast<size_t>(row * header.height) + 64, kGuard);
  const PngStatus decoded = DecodePng(data, size, rows.data(), static_cast<ptrdiff_t>(row));
  if (decoded != PngStatus::kOk && decoded != PngStatus::kCorrupt) return "a taken image was refused when decoded";
  for (size_t i = rows.size() - 64; i < rows.size(); ++i)
    if (rows[i] != kGuard) return "the decode wrote past the last row";
  if (decoded == PngStatus::kOk && header.alpha)
    for (size_t i = 0; i + 4 <= rows.size() - 64; i += 4)
      if (rows[i] > rows[i + 3] || rows[i + 1] > rows[i + 3] || rows[i + 2] > rows[i + 3])
        return "a premultiplied colour is above its alpha";
  return "";
}

std::string CheckSmbiosInput(const uint8_t* data, size_t size) {
  const int count = CountSmbiosStructures(data, size);
  if (count < 0 || static_cast<size_t>(count) > size) return "more structures than bytes";
  const std::string uuid = FindSmbiosUuid(data, size, count);
  if (!uuid.empty()) {
    if (uuid.size() != 35) return "a UUID text of the wrong length";
    for (char c : uuid)
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-')) return "a UUID text with other characters";
  }
  if (!FindSmbiosUuid(data, size, 0).empty()) return "a UUID found in no structure";
  SmbiosEntry entry;
  if (FindSmbiosEntry(data, size, &entry) && entry.structure_count < 0) return "a negative structure count";
  return "";
}

std::string CheckZipHeadersInput(const uint8_t* data, size_t size) {
  if (IsEmptyArchive(reinterpret_cast<const char*>(data), size)) {
    if (size > kZipEndRecordSize + kZipMaxComment) return "an empty archive longer than its comment allows";
    if (LoadLe16(data + kZipEndEntries) != 0 || LoadLe32(data + kZipEndDirectorySize) != 0)
      return "an archive with entries taken for empty";
  }
  MemorySource source(data, size);
  int checked = 0;
  for (size_t at = 0; at + 4 <= size && checked < 256; ++at) {
    if (LoadLe32(data + at) != kZipCentralHeaderSignature) continue;
    ++checked;
    const uint64_t name = at + kZipCentralHeaderSize <= size ? LoadLe16(data + at + kZipCentralNameLength) : 0;
    // The header's own name length, a wrong one, and one no ZIP field can hold.
    for (uint64_t name_size : {name, name + 1, uint64_t(0x10000)}) {
      if (!LocalHeaderAgrees(source, at, name_size)) continue;
      if (at == 0) return "a central header at the archive's start accepted";
      if (name_size > 0xFFFF) return "a name longer than its field accepted";
      if (at + kZipCentralHeaderSize + name_size > size) return "a central header accepted past the end";
      const uint64_t local = LoadLe32(data + at + kZipCentralLocalOffset);
      if (local == kZip64Offset) continue;
      if (local + kZipLocalHeaderSize + name_size > size) return "a local header accepted past the end";
      if (LoadLe32(data + local) != kZipLocalHeaderSignature) return "a local header without its signature accepted";
      if (LoadLe16(data + local + kZipLocalNameLength) != name_size) return "a local name length that differs accepted";
      if (std::memcmp(data + local + kZipLocalHeaderSize, data + at + kZipCentralHeaderSize,
                      static_cast<size_t>(name_size)) != 0)
        return "names that differ accepted";
    }
  }
  return "";
}

}  // namespace gc
