// gcpack: makes an installer from the setup program image, a package configuration and
// a payload, or shows the package block of a setup file or uninstaller.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/gcpack/packer.h"
#include "tools/gcpack/zip_archive.h"

#ifndef GC_DEFAULT_CONFIG
#define GC_DEFAULT_CONFIG ""
#endif

namespace {

constexpr const char kUsage[] =
    "usage:\n"
    "  gcpack --image SETUP.exe (--folder PAYLOAD_DIR | --zip PAYLOAD.zip) [--config CONFIG.json] --output INSTALLER.exe\n"
    "  gcpack --inspect FILE.exe\n"
    "The folder is zipped deterministically; without --config the shipped configuration is used:\n  " GC_DEFAULT_CONFIG "\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "gcpack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string image_path, config_path = GC_DEFAULT_CONFIG, folder, zip, output, inspect;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) return false;
      *into = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--image") ok = value(&image_path);
    else if (arg == "--config") ok = value(&config_path);
    else if (arg == "--folder") ok = value(&folder);
    else if (arg == "--zip") ok = value(&zip);
    else if (arg == "--output" || arg == "-o") ok = value(&output);
    else if (arg == "--inspect") ok = value(&inspect);
    else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return Fail("unknown argument " + arg);
    }
    if (!ok) return Fail(arg + " needs a value");
  }

  std::string why;
  if (!inspect.empty()) {
    std::string file, report;
    if (!gc::ReadFileBytes(inspect, &file, &why)) return Fail(why);
    if (!gc::InspectSetupFile(file, &report, &why)) return Fail(inspect + ": " + why);
    std::fputs(report.c_str(), stdout);
    return 0;
  }

  if (image_path.empty() || output.empty() || folder.empty() == zip.empty() || config_path.empty()) {
    std::fputs(kUsage, stderr);
    return Fail("need --image, --output, a configuration and exactly one of --folder and --zip");
  }
  std::string image, config, archive, installer;
  if (!gc::ReadFileBytes(image_path, &image, &why)) return Fail(why);
  if (!gc::ReadFileBytes(config_path, &config, &why)) return Fail(why);
  if (!folder.empty()) {
    if (!gc::ZipFolder(folder, &archive, &why)) return Fail(why);
  } else if (!gc::ReadFileBytes(zip, &archive, &why)) {
    return Fail(why);
  }
  if (!gc::BuildInstaller(image, config, archive, &installer, &why)) return Fail(why);
  if (!gc::WriteFileAtomically(output, installer, &why)) return Fail(why);
  std::printf("gcpack: wrote %s (%zu bytes: image %zu, configuration %zu, archive %zu)\n", output.c_str(),
              installer.size(), image.size(), config.size(), archive.size());
  return 0;
}
