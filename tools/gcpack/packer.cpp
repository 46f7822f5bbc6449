#include "tools/gcpack/packer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "setup/install_rules.h"
#include "setup/package_block.h"
#include "setup/pe_image.h"
#include "tools/gcpack/zip_archive.h"

namespace fs = std::filesystem;

namespace gc {
namespace {

// Why the installer would refuse the entry name; empty when it takes it. Names are
// checked byte by byte: UTF-8 and the ANSI code pages keep the separators, dots and
// forbidden characters that matter as single ASCII bytes (bytes above 0x7F widen to
// code points above 0x7F, never to one of them).
std::string NameProblem(const std::string& name) {
  std::wstring wide;
  for (unsigned char c : name) wide += static_cast<wchar_t>(c);
  if (!IsSafeEntryName(TrimWhiteSpace(wide)) || TrimWhiteSpace(wide) != wide)
    return "would not stay inside the install folder";
  if (!IsWindowsEntryName(wide)) return "is not a name Windows can hold";
  return std::string();
}

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

std::string DecodePath(const JValue& value) {
  return gc::Base64DecodeBytes(value.ToText()).c_str();
}

// The Authenticode part of the report: what the certificate-table entry says and how
// much of the file the signature covers.
void DescribeSignature(const std::string& file, uint64_t block_end, std::ostringstream& out) {
  PeSignatureFields pe;
  if (!ReadPeSignatureFields(file, &pe)) {
    out << "signature: none (no PE optional header with a certificate-table entry)\n";
    return;
  }
  if (pe.cert_offset == 0 && pe.cert_size == 0) {
    out << "signature: none\n";
    return;
  }
  const uint64_t table_end = uint64_t(pe.cert_offset) + pe.cert_size;
  if (pe.cert_size < 8 || table_end > file.size()) {
    out << "signature: broken: the certificate-table entry (" << pe.cert_size << " bytes at " << Hex(pe.cert_offset)
        << ") points past the end of the file\n";
    return;
  }
  const uint32_t length = LoadLe32(file.data() + pe.cert_offset);
  const unsigned revision = uint8_t(file[pe.cert_offset + 4]) | uint8_t(file[pe.cert_offset + 5]) << 8;
  const unsigned type = uint8_t(file[pe.cert_offset + 6]) | uint8_t(file[pe.cert_offset + 7]) << 8;
  out << "signature: present, certificate table of " << pe.cert_size << " bytes at " << Hex(pe.cert_offset)
      << (type == 2 ? " (PKCS#7 signed data" : " (certificate type " + std::to_string(type))
      << ", revision " << Hex(revision).substr(6) << ", first entry " << length << " bytes)\n";
  out << "  covers: bytes 0 to " << Hex(pe.cert_offset) << " except the checksum and the certificate-table entry";
  if (block_end && block_end <= pe.cert_offset)
    out << ": the program image and the whole package block"
        << (pe.cert_offset > block_end ? " (and " + std::to_string(pe.cert_offset - block_end) + " bytes of padding)" : "");
  else if (block_end)
    out << ": NOT the whole package block (it ends at " << Hex(static_cast<uint32_t>(block_end)) << ")";
  out << "\n";
  if (table_end != file.size())
    out << "  " << file.size() - table_end << " bytes after the certificate table are not covered\n";
}

void DescribeRecord(const JValue& record, std::ostringstream& out) {
  const JValue& setup = record.Get("setup");
  out << "uninstaller record:\n";
  out << "  root: " << DecodePath(setup.Get("root")) << "\n";
  out << "  shortcut: " << WriteJson(setup.Get("shortcut"));
  for (const char* list : {"files", "folders"}) {
    const JValue& items = record.Get(list);
    out << "  " << list << " (" << items.Size() << "):\n";
    for (int i = 0; i < items.Size(); ++i) out << "    " << DecodePath(items.Get(i)) << "\n";
  }
  if (record.HasMember("uninstrun")) out << "  uninstrun: " << WriteJson(record.Get("uninstrun"));
}

}  // namespace

bool ReadFileBytes(const fs::path& path, std::string* bytes, std::string* why) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    *why = path.string() + ": is a folder, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = path.string() + ": cannot be opened for reading";
    return false;
  }
  // Straight into `bytes` at the size the file has now, then whatever follows if it grew;
  // a reused string keeps its capacity, so packing does not allocate per file.
  in.seekg(0, std::ios::end);
  std::streamoff expected = in.tellg();
  in.seekg(0);
  bytes->resize(expected > 0 ? static_cast<size_t>(expected) : 0);
  in.read(&(*bytes)[0], static_cast<std::streamsize>(bytes->size()));
  bytes->resize(static_cast<size_t>(in.gcount()));
  char more[65536];
  while (in && in.read(more, sizeof more).gcount() > 0) bytes->append(more, static_cast<size_t>(in.gcount()));
  if (in.bad()) {
    *why = path.string() + ": read error";
    return false;
  }
  return true;
}

bool WriteFileAtomically(const fs::path& path, const std::string& bytes, std::string* why) {
  fs::path temporary = path;
  temporary += ".gcpack-partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      *why = temporary.string() + ": cannot be created";
      return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      *why = temporary.string() + ": write error";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    *why = path.string() + ": cannot be replaced (" + ec.message() + ")";
    return false;
  }
  return true;
}

bool ZipFolder(const fs::path& folder, std::string* archive, std::string* why, const ZipFolderOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    *why = folder.string() + ": not a readable folder";
    return false;
  }
  struct Item {
    std::string name;
    fs::path path;
  };
  std::vector<Item> items;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) {
    *why = folder.string() + ": " + ec.message();
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      *why = folder.string() + ": " + ec.message();
      return false;
    }
    const fs::path& p = it->path();
    std::string name = fs::relative(p, folder, ec).generic_u8string();
    if (ec) {
      *why = p.string() + ": " + ec.message();
      return false;
    }
    if (it->is_directory(ec)) {
      items.push_back({name + "/", p});
    } else if (it->is_regular_file(ec)) {
      items.push_back({name, p});
    } else {
      *why = p.string() + ": neither a file nor a folder";
      return false;
    }
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
  PackProgress progress;
  std::vector<size_t> files;  // indices into items
  std::vector<uint64_t> sizes(items.size(), 0);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string problem = NameProblem(items[i].name);
    if (!problem.empty()) {
      *why = items[i].path.string() + ": its name " + problem;
      return false;
    }
    if (items[i].name.back() == '/') continue;
    files.push_back(i);
    sizes[i] = fs::file_size(items[i].path, ec);
    if (ec) sizes[i] = 0;  // the read below reports it
    progress.bytes_total += sizes[i];
  }
  progress.files_total = files.size();

  // Workers take files in name order and compress them into their slots; this thread
  // adds finished slots in the same order. In-flight files are bounded by count and by
  // bytes, so memory stays near a few files per thread whatever the payload's size.
  unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(files.size(), 1)));
  // Many files per thread: a large file at the head of the order holds the writer, and the
  // other threads keep compressing the small ones behind it meanwhile.
  const size_t max_in_flight = 64 * size_t(jobs);
  const uint64_t max_in_flight_bytes = uint64_t(256) << 20;
  struct Slot {
    bool done = false;
    bool ok = false;
    std::string why;
    DeflatedEntry entry;
  };
  std::vector<Slot> slots(files.size());
  std::vector<std::string> spare;  // packed buffers back from the writer, for reuse
  std::mutex lock;
  std::condition_variable changed;
  size_t taken = 0, consumed = 0;
  uint64_t bytes_in_flight = 0;
  bool stop = false;

  auto worker = [&] {
    std::string data;
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [&] {
        if (stop || taken == files.size()) return true;
        if (taken == consumed) return true;  // one file always goes, however large
        return taken - consumed < max_in_flight && bytes_in_flight + sizes[files[taken]] <= max_in_flight_bytes;
      });
      if (stop || taken == files.size()) return;
      size_t slot = taken++;
      bytes_in_flight += sizes[files[slot]];
      Slot result;
      if (!spare.empty()) {
        result.entry.packed.swap(spare.back());
        spare.pop_back();
      }
      hold.unlock();
      const Item& item = items[files[slot]];
      result.ok = ReadFileBytes(item.path, &data, &result.why);
      if (result.ok && !DeflateEntry(data, &result.entry)) {
        result.ok = false;
        result.why = item.path.string() + ": cannot be compressed";
      }
      result.done = true;
      hold.lock();
      slots[slot] = std::move(result);
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < jobs && !files.empty(); ++i) threads.emplace_back(worker);

  ZipWriter zip;
  // Deflate rarely grows data by more than its block headers; an unused reservation costs nothing.
  zip.Reserve(progress.bytes_total + progress.bytes_total / 64 + items.size() * 128);
  bool ok = true;
  size_t next_file = 0;
  for (size_t i = 0; i < items.size() && ok; ++i) {
    if (items[i].name.back() == '/') {
      zip.AddDirectory(items[i].name);
      continue;
    }
    Slot slot;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return slots[next_file].done; });
      slot = std::move(slots[next_file]);
      slots[next_file] = Slot();
      ++consumed;
      bytes_in_flight -= sizes[i];
      changed.notify_all();
    }
    ++next_file;
    if (!slot.ok) {
      *why = slot.why;
      ok = false;
    } else if (!zip.AddDeflated(items[i].name, slot.entry)) {
      *why = "the payload is too large for a ZIP archive without ZIP64";
      ok = false;
    } else if (options.progress) {
      ++progress.files_done;
      progress.bytes_done += slot.entry.size;
      options.progress(progress);
    }
    std::lock_guard<std::mutex> hold(lock);
    spare.push_back(std::move(slot.entry.packed));
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& t : threads) t.join();
  if (!ok) return false;
  if (!zip.Finish(archive)) {
    *why = "the payload is too large for a ZIP archive without ZIP64";
    return false;
  }
  return true;
}

namespace {

// The keys an installer's configuration is read for.
constexpr const char* kKnownKeys[] = {"mode", "channel", "quiet", "lastrun", "shortcut",
                                      "instoptions", "instrun", "uninstrun", "version"};

// A payload name as the file system will hold it: "/" separators, ASCII case folded
// (Windows names ignore case).
std::string PayloadKey(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

class PayloadNames {
 public:
  explicit PayloadNames(const std::vector<std::string>& names) {
    for (const std::string& name : names)
      if (!name.empty() && name.back() != '/') keys_.push_back(PayloadKey(name));
    std::sort(keys_.begin(), keys_.end());
  }
  bool Has(const std::string& name) const { return std::binary_search(keys_.begin(), keys_.end(), PayloadKey(name)); }
  // A command line is split by the system: the program is the shortest part up to a
  // blank (or the whole line) that names a file, ".exe" added when it has no extension.
  bool HasProgramOf(const std::string& command, std::string* program) const {
    *program = command.substr(0, command.find(' '));
    for (size_t end = command.find(' ');; end = command.find(' ', end + 1)) {
      std::string part = command.substr(0, end);
      if (Has(part)) return true;
      size_t slash = part.find_last_of("/\\");
      if (part.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos && Has(part + ".exe"))
        return true;
      if (end == std::string::npos) return false;
    }
  }

 private:
  std::vector<std::string> keys_;
};

}  // namespace

bool CheckPackageConfig(const std::string& config, std::string* why, const std::vector<std::string>* payload,
                        std::vector<std::string>* warnings, bool missing_is_warning) {
  JValue value;
  gc::JsonError error;
  if (config.find('\0') != std::string::npos) {
    *why = "configuration: contains a NUL byte";
    return false;
  }
  if (!ParseJson(config.c_str(), value, &error)) {
    *why = "configuration: does not parse (" + error.message + " at byte " + std::to_string(error.position) + ")";
    return false;
  }
  if (value.Kind() != JValue::kObject) {
    *why = "configuration: not a JSON object";
    return false;
  }
  if (!value.HasMember("mode")) {
    *why = "configuration: has no \"mode\" member";
    return false;
  }
  for (const char* key : {"mode", "channel"}) {
    if (value.HasMember(key) && value.Get(key).Kind() != JValue::kInteger) {
      std::string text = WriteJson(value.Get(key));
      text.pop_back();  // the writer's line feed
      *why = std::string("configuration: \"") + key + "\" is " + text.substr(0, 40) + ", not an integer";
      return false;
    }
  }
  if (warnings) {
    std::vector<std::string> keys;
    value.MemberNames(keys);
    for (const std::string& key : keys) {
      if (std::find_if(std::begin(kKnownKeys), std::end(kKnownKeys), [&](const char* k) { return key == k; }) ==
          std::end(kKnownKeys))
        warnings->push_back("configuration: unknown key \"" + key + "\" (the installer ignores it)");
    }
  }
  if (!payload) return true;

  const PayloadNames names(*payload);
  // A missing file refuses the package, or with `missing_is_warning` is only reported.
  auto missing = [why, warnings, missing_is_warning](const std::string& key, const std::string& name) {
    std::string problem = "configuration: " + key + " names \"" + name + "\", which is not in the payload";
    if (!missing_is_warning) {
      *why = problem;
      return true;
    }
    if (warnings) warnings->push_back(problem);
    return false;
  };
  if (value.HasMember("lastrun")) {
    const std::string lastrun = value.Get("lastrun").ToText();
    if (!names.Has(lastrun) && missing("\"lastrun\"", lastrun)) return false;
  }
  for (const char* list : {"desktop", "taskbar"}) {
    const JValue& entries = value.Get("shortcut").Get(list);
    for (int i = 0; i < entries.Size(); ++i) {
      const std::string file = entries.Get(i).Get("file").ToText();
      if (!names.Has(file) &&
          missing("shortcut \"" + std::string(list) + "\" entry " + std::to_string(i) + " \"file\"", file))
        return false;
    }
  }
  // Only arrays are started; the installer ignores these keys otherwise.
  for (const char* list : {"instoptions", "instrun", "uninstrun"}) {
    const JValue& commands = value.Get(list);
    if (commands.Kind() != JValue::kArray) continue;
    for (int i = 0; i < commands.Size(); ++i) {
      std::string program;
      if (!names.HasProgramOf(commands.Get(i).ToText(), &program) &&
          missing("\"" + std::string(list) + "\" command " + std::to_string(i), program))
        return false;
    }
  }
  return true;
}

bool CheckPackageArchive(const std::string& archive, std::string* why) {
  std::vector<ZipEntryInfo> entries;
  std::string reason;
  if (!ListZipEntries(archive, &entries, &reason)) {
    *why = "archive: " + reason;
    return false;
  }
  for (const ZipEntryInfo& entry : entries) {
    std::string problem = NameProblem(entry.name);
    if (!problem.empty()) {
      *why = "archive: entry \"" + entry.name + "\" " + problem;
      return false;
    }
  }
  return true;
}

bool BuildInstaller(const std::string& image, const std::string& config, const std::string& archive,
                    std::string* installer, std::string* why, std::vector<std::string>* warnings,
                    bool missing_is_warning) {
  std::string image_problem = CheckProgramImage(image);
  if (!image_problem.empty()) {
    *why = "image: " + image_problem;
    return false;
  }
  if (!CheckPackageArchive(archive, why)) return false;
  std::vector<ZipEntryInfo> entries;
  ListZipEntries(archive, &entries, why);
  std::vector<std::string> names;
  for (const ZipEntryInfo& entry : entries) names.push_back(entry.name);
  if (!CheckPackageConfig(config, why, &names, warnings, missing_is_warning)) return false;
  std::string out = image;
  if (!AppendPackageBlock(out, config, &archive)) {
    *why = "the installer would exceed 4 GiB";
    return false;
  }
  installer->swap(out);
  return true;
}

bool InspectSetupFile(const std::string& file, std::string* report, std::string* why) {
  MemorySource source(file);
  PackageBlock block;
  if (!ReadPackageBlockFrom(source, &block)) {
    *why = "no valid package block (block offset field " + Hex(ReadBlockOffsetField(source)) + ")";
    return false;
  }
  std::ostringstream out;
  out << "file size: " << file.size() << " bytes\n";
  out << "block offset: " << Hex(block.block_offset) << " (program image of " << block.block_offset
      << " bytes)\n";
  out << "configuration: " << block.config.size() << " bytes\n";
  JValue config;
  if (block.config.find('\0') != std::string::npos || !ParseJson(block.config.c_str(), config)) {
    out << "configuration does not parse:\n" << block.config << "\n";
    *report = out.str();
    return true;
  }
  out << "mode: " << (config.HasMember("mode") ? std::to_string(config.Get("mode").ToInt()) : "(absent)")
      << (config.HasMember("mode") && config.Get("mode").ToInt() == 0 ? " (uninstaller)" : " (installer)") << "\n";
  out << "channel: " << (config.HasMember("channel") ? std::to_string(config.Get("channel").ToInt()) : "30001 (default)")
      << "\n";
  if (config.HasMember("mode") && config.Get("mode").ToInt() == 0) {
    DescribeSignature(file, uint64_t(block.block_offset) + 4 + block.config.size(), out);
    DescribeRecord(config, out);
    *report = out.str();
    return true;
  }
  out << "configuration:" << WriteStyledJson(config);
  size_t archive_offset = 0, archive_length = 0;
  int code = LocateInstallerArchive(file, block.block_offset, &archive_offset, &archive_length);
  if (code != 0) {
    out << "archive: missing or does not fit in the file (the installer would fail with code " << code << ")\n";
    *report = out.str();
    return true;
  }
  out << "archive: " << archive_length << " bytes at " << Hex(static_cast<uint32_t>(archive_offset)) << "\n";
  size_t trailing = file.size() - archive_offset - archive_length;
  if (trailing) out << "after the archive: " << trailing << " bytes (ignored by the installer)\n";
  DescribeSignature(file, archive_offset + archive_length, out);
  std::vector<ZipEntryInfo> entries;
  std::string reason;
  if (!ListZipEntries(file.substr(archive_offset, archive_length), &entries, &reason)) {
    out << "archive entries unreadable: " << reason << "\n";
  } else {
    out << "entries (" << entries.size() << "):\n";
    for (const ZipEntryInfo& e : entries) {
      char line[96];
      std::snprintf(line, sizeof line, "  %10u %10u %08X %s ", e.size, e.compressed, e.crc,
                    e.method == 8 ? "deflate" : e.method == 0 ? "stored " : "other  ");
      out << line << e.name << (NameProblem(e.name).empty() ? "" : "   <-- unsafe name") << "\n";
    }
  }
  *report = out.str();
  return true;
}

}  // namespace gc
