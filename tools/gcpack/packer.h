// Making an installer from a program image, a configuration and a payload, and
// describing the package block of any setup file or uninstaller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gc {

struct PackProgress {
  size_t files_done = 0, files_total = 0;
  uint64_t bytes_done = 0, bytes_total = 0;
};

struct ZipFolderOptions {
  // Threads compressing files; 0 means one per core. The archive does not depend on it.
  unsigned jobs = 0;
  // Called on the calling thread after each file is in the archive.
  std::function<void(const PackProgress&)> progress;
};

// Zips the folder's contents deterministically: entries sorted byte-wise by their
// "/"-separated relative names, directories included (ending with "/"), fixed
// timestamps, deflate. Files are read and compressed on `options.jobs` threads and
// written in name order. False with `why` for unreadable items or names the installer
// would refuse (the first such item in name order).
bool ZipFolder(const std::filesystem::path& folder, std::string* archive, std::string* why,
               const ZipFolderOptions& options = ZipFolderOptions());

// Checks a configuration text: it must parse as a JSON object with an integer "mode",
// and "channel", when there, must be an integer. With `payload` (the archive's entry
// names) every file the configuration names must be one of them: "lastrun", each
// shortcut's "file" and the program of each "instoptions", "instrun" and "uninstrun"
// command. Keys the installer does not read go to `warnings` (when given), and so do
// missing files with `missing_is_warning` (packages made to test the installer).
bool CheckPackageConfig(const std::string& config, std::string* why,
                        const std::vector<std::string>* payload = nullptr,
                        std::vector<std::string>* warnings = nullptr, bool missing_is_warning = false);

// Checks a ready archive: a readable ZIP directory whose entry names all stay inside
// the install folder.
bool CheckPackageArchive(const std::string& archive, std::string* why);

// image + block (configuration, archive) with the block offset patched, after the
// checks above (the configuration against the archive's entries) and the program image
// check.
bool BuildInstaller(const std::string& image, const std::string& config, const std::string& archive,
                    std::string* installer, std::string* why, std::vector<std::string>* warnings = nullptr,
                    bool missing_is_warning = false);

// A readable account of a setup file's or uninstaller's block: mode, channel, the
// configuration (or the decoded uninstaller record) and the archive entries. False
// with `why` when the file has no valid block.
bool InspectSetupFile(const std::string& file, std::string* report, std::string* why);

// Reads a whole file; false with `why` when it cannot.
bool ReadFileBytes(const std::filesystem::path& path, std::string* bytes, std::string* why);
// Writes to a temporary name beside `path`, then renames it into place, so a failure
// never leaves a half-written file under the real name.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes, std::string* why);

}  // namespace gc
