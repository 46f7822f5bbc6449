// gcpack: makes an installer from the setup program image, a package configuration and
// a payload, or shows the package block of a setup file or uninstaller.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define GC_STDERR_IS_TERMINAL() _isatty(_fileno(stderr))
#else
#include <unistd.h>
#define GC_STDERR_IS_TERMINAL() isatty(STDERR_FILENO)
#endif

#include "tools/gcpack/packer.h"
#include "tools/gcpack/signer.h"
#include "tools/gcpack/zip_archive.h"

#ifndef GC_DEFAULT_CONFIG
#define GC_DEFAULT_CONFIG ""
#endif

namespace {

constexpr const char kVersion[] = "gcpack 1.1 (package block: configuration and archive after the program image)\n";

constexpr const char kUsage[] =
    "usage:\n"
    "  gcpack --image SETUP.exe (--folder PAYLOAD_DIR | --zip PAYLOAD.zip) [--config CONFIG.json]\n"
    "         [--jobs N] [--allow-missing-files] [SIGNING] --output INSTALLER.exe\n"
    "  gcpack --inspect FILE.exe\n"
    "  gcpack --help | --version\n"
    "signing (Authenticode, SHA-256, by osslsigncode; the signature covers image and package block):\n"
    "  --sign (--cert CHAIN.pem --key KEY.pem | --pkcs12 FILE.p12) [--password-env VARIABLE]\n"
    "         [--timestamp URL] [--description TEXT]\n"
    "  The key's password is read from the environment variable VARIABLE, never from the command line.\n"
    "The folder is zipped deterministically, on N threads (default: one per core; the archive is\n"
    "the same for any N); without --config the shipped configuration is used:\n  " GC_DEFAULT_CONFIG "\n"
    "The configuration is checked against the payload: \"lastrun\", each shortcut's \"file\" and the\n"
    "program of each \"instoptions\", \"instrun\" and \"uninstrun\" command must be payload files\n"
    "(--allow-missing-files: only warn, for packages that test the installer); unknown keys are warned of.\n"
    "exit codes: 0 made (or shown), 1 input refused (reason on stderr; no output file is left), 2 usage\n";

constexpr int kRefused = 1;
constexpr int kUsageError = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "gcpack: %s\n", message.c_str());
  return kRefused;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "gcpack: %s\n%s", message.c_str(), kUsage);
  return kUsageError;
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
  bool sign = false, allow_missing = false;
  gc::SignOptions signing;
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
    else if (arg == "--allow-missing-files") allow_missing = true;
    else if (arg == "--sign") sign = true;
    else if (arg == "--cert") ok = value(&signing.certificate);
    else if (arg == "--key") ok = value(&signing.key);
    else if (arg == "--pkcs12") ok = value(&signing.pkcs12);
    else if (arg == "--password-env") ok = value(&signing.password_env);
    else if (arg == "--timestamp") ok = value(&signing.timestamp_url);
    else if (arg == "--description") ok = value(&signing.description);
    else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::fputs(kVersion, stdout);
      return 0;
    } else {
      return UsageError("unknown argument " + arg);
    }
    if (!ok) return UsageError(arg + " needs a value");
  }

  std::string why;
  if (!inspect.empty()) {
    std::string file, report;
    if (!gc::ReadFileBytes(inspect, &file, &why)) return Fail(why);
    if (!gc::InspectSetupFile(file, &report, &why)) return Fail(inspect + ": " + why);
    std::fputs(report.c_str(), stdout);
    return 0;
  }

  if (image_path.empty() || output.empty() || folder.empty() == zip.empty() || config_path.empty())
    return UsageError("need --image, --output, a configuration and exactly one of --folder and --zip");
  const bool signing_given = !signing.certificate.empty() || !signing.key.empty() || !signing.pkcs12.empty() ||
                             !signing.password_env.empty() || !signing.timestamp_url.empty() ||
                             !signing.description.empty();
  if (signing_given && !sign) return UsageError("the signing options need --sign");
  if (sign) {
    // Refused before any work, so a bad key set-up costs no packing.
    std::string problem = gc::CheckSignOptions(signing);
    if (!problem.empty()) return Fail(problem);
  }
  gc::ZipFolderOptions options;
  if (!jobs.empty()) {
    char* end = nullptr;
    long n = std::strtol(jobs.c_str(), &end, 10);
    if (*end || n < 1 || n > 256) return UsageError("--jobs needs a number from 1 to 256");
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
  std::vector<std::string> warnings;
  const bool built = gc::BuildInstaller(image, config, archive, &installer, &why, &warnings, allow_missing);
  for (const std::string& warning : warnings) std::fprintf(stderr, "gcpack: warning: %s\n", warning.c_str());
  if (!built) return Fail(why);
  if (!sign) {
    if (!gc::WriteFileAtomically(output, installer, &why)) return Fail(why);
  } else {
    // Unsigned beside the output, signed into the partial name, renamed into place last.
    std::string unsigned_path = output + ".gcpack-unsigned";
    if (!gc::WriteFileAtomically(unsigned_path, installer, &why)) return Fail(why);
    std::string partial = output + ".gcpack-partial";
    bool ok = gc::SignFile(signing, unsigned_path, partial, &why);
    std::remove(unsigned_path.c_str());
    std::string signed_bytes, report;
    if (ok && (!gc::ReadFileBytes(partial, &signed_bytes, &why) || !gc::InspectSetupFile(signed_bytes, &report, &why))) {
      why = "the signed file lost its package block: " + why;
      ok = false;
    }
    if (ok && std::rename(partial.c_str(), output.c_str()) != 0) {
      why = output + ": cannot be replaced";
      ok = false;
    }
    if (!ok) {
      std::remove(partial.c_str());
      return Fail(why);
    }
    installer.swap(signed_bytes);
  }
  std::printf("gcpack: wrote %s (%zu bytes: image %zu, configuration %zu, archive %zu%s)\n", output.c_str(),
              installer.size(), image.size(), config.size(), archive.size(), sign ? ", signed" : "");
  return 0;
}
