// gcpack: makes an installer from the setup program image, a package configuration and
// a payload, or shows the package block of a setup file or uninstaller.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#define GC_STDERR_IS_TERMINAL() _isatty(_fileno(stderr))
#else
#include <unistd.h>
#define GC_STDERR_IS_TERMINAL() isatty(STDERR_FILENO)
#endif

#include "tools/gcpack/packer.h"
#include "tools/gcpack/zip_archive.h"

#ifndef GC_DEFAULT_CONFIG
#define GC_DEFAULT_CONFIG ""
#endif

namespace {

constexpr const char kUsage[] =
    "usage:\n"
    "  gcpack --image SETUP.exe (--folder PAYLOAD_DIR | --zip PAYLOAD.zip) [--config CONFIG.json]\n"
    "         [--jobs N] --output INSTALLER.exe\n"
    "  gcpack --inspect FILE.exe\n"
    "The folder is zipped deterministically, on N threads (default: one per core; the archive is\n"
    "the same for any N); without --config the shipped configuration is used:\n  " GC_DEFAULT_CONFIG "\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "gcpack: %s\n", message.c_str());
  return 1;
}

// One status line on a terminal, rewritten at most ten times a second and at the end.
void ShowProgress(const gc::PackProgress& p) {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last;
  const bool end = p.files_done == p.files_total;
  if (!end && Clock::now() - last < std::chrono::milliseconds(100)) return;
  last = Clock::now();
  std::fprintf(stderr, "\rgcpack: %zu/%zu files, %.1f/%.1f MiB%s", p.files_done, p.files_total,
               p.bytes_done / 1048576.0, p.bytes_total / 1048576.0, end ? "\n" : "");
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string image_path, config_path = GC_DEFAULT_CONFIG, folder, zip, output, inspect, jobs;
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
    else if (arg == "--jobs" || arg == "-j") ok = value(&jobs);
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
  gc::ZipFolderOptions options;
  if (!jobs.empty()) {
    char* end = nullptr;
    long n = std::strtol(jobs.c_str(), &end, 10);
    if (*end || n < 1 || n > 256) return Fail("--jobs needs a number from 1 to 256");
    options.jobs = static_cast<unsigned>(n);
  }
  if (GC_STDERR_IS_TERMINAL()) options.progress = ShowProgress;
  std::string image, config, archive, installer;
  if (!gc::ReadFileBytes(image_path, &image, &why)) return Fail(why);
  if (!gc::ReadFileBytes(config_path, &config, &why)) return Fail(why);
  if (!folder.empty()) {
    if (!gc::ZipFolder(folder, &archive, &why, options)) return Fail(why);
  } else if (!gc::ReadFileBytes(zip, &archive, &why)) {
    return Fail(why);
  }
  if (!gc::BuildInstaller(image, config, archive, &installer, &why)) return Fail(why);
  if (!gc::WriteFileAtomically(output, installer, &why)) return Fail(why);
  std::printf("gcpack: wrote %s (%zu bytes: image %zu, configuration %zu, archive %zu)\n", output.c_str(),
              installer.size(), image.size(), config.size(), archive.size());
  return 0;
}
