// Making an installer from a program image, a configuration and a payload, and
// describing the package block of any setup file or uninstaller.
#pragma once

#include <filesystem>
#include <string>

namespace gc {

// Zips the folder's contents deterministically: entries sorted byte-wise by their
// "/"-separated relative names, directories included (ending with "/"), fixed
// timestamps, deflate. False with `why` for unreadable items or names the installer
// would refuse.
bool ZipFolder(const std::filesystem::path& folder, std::string* archive, std::string* why);

// Checks a configuration text: it must parse as a JSON object with a "mode" member.
bool CheckPackageConfig(const std::string& config, std::string* why);

// Checks a ready archive: a readable ZIP directory whose entry names all stay inside
// the install folder.
bool CheckPackageArchive(const std::string& archive, std::string* why);

// image + block (configuration, archive) with the block offset patched, after the
// checks above and the program image check.
bool BuildInstaller(const std::string& image, const std::string& config, const std::string& archive,
                    std::string* installer, std::string* why);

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
