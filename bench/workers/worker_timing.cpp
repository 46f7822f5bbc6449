// Install and uninstall times of the setup workers themselves (no window, no process start)
// on a large generated payload:
//
//   worker_timing.exe IMAGE FOLDER [MB [FILES [ROUNDS]]]
//
// IMAGE is a program image the package block is appended to (the launcher will do), FOLDER
// the install folder; MB (200), FILES (2000) and ROUNDS (4) size the run. The installer is
// cached in the temporary folder between runs. The first install is compared file by file
// with the payload and not timed; every uninstall must leave no install folder behind.
// The product's real registry keys and shortcuts are written: run it in a bench prefix.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/json.h"
#include "base/shell_folders.h"
#include "base/shell_ops.h"
#include "setup/install_worker.h"
#include "setup/package_block.h"
#include "setup/package_file.h"
#include "setup/uninstall_worker.h"
#include "setup/work_context.h"
#include "tools/gcpack/zip_archive.h"

namespace {

// A quiet context that keeps nothing and sends no usage report.
class QuietContext : public gc::WorkContext {
 public:
  QuietContext() {
    quiet = true;
    usage_sender = [](const gc::UsageReport&) {};
  }
  void SetTip(const std::wstring&) override {}
  void PostProgress(int) override {}
  void PostFailed(int) override {}
  void FinishWork() override {}
};

// A seeded payload of mixed compressibility: text, random bytes and repeated blocks,
// mostly small files and a few large ones, a few folder levels deep.
struct TimingPayload {
  struct File {
    std::string name;
    size_t size;
    int kind;  // 0 text, 1 random, 2 repeated blocks
    uint32_t seed;
  };
  std::vector<File> files;

  TimingPayload(unsigned seed, size_t files_wanted, size_t total_bytes) {
    std::mt19937 random(seed);
    const size_t large = files_wanted / 20;
    const size_t small_total = (files_wanted - large) * 20000;
    const size_t large_each = total_bytes > small_total ? (total_bytes - small_total) / (large ? large : 1) : 4096;
    for (size_t i = 0; i < files_wanted; ++i) {
      File f;
      std::string folder;
      for (unsigned depth = random() % 4, d = 0; d < depth; ++d) folder += "d" + std::to_string(random() % 6) + "/";
      f.name = folder + "f" + std::to_string(i) + (i % 7 == 0 ? ".dll" : ".dat");
      f.size = i < large ? large_each / 2 + random() % large_each : 1 + random() % 40000;
      f.kind = static_cast<int>(random() % 3);
      f.seed = random();
      files.push_back(f);
    }
  }

  static std::string Bytes(const File& f) {
    std::mt19937 random(f.seed);
    std::string out;
    out.reserve(f.size);
    static const char* const kWords[] = {"game ", "center ", "install ", "folder ", "emulator ", "\n", "data ", "的 "};
    while (out.size() < f.size) {
      if (f.kind == 0) {
        out += kWords[random() % 8];
      } else if (f.kind == 1) {
        uint32_t r = random();
        out.append(reinterpret_cast<const char*>(&r), 4);
      } else {
        out.append(64 + random() % 512, static_cast<char>('a' + random() % 26));
      }
    }
    out.resize(f.size);
    return out;
  }
};

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

// A context set up as the options window leaves it for an install of `package`.
void PrepareInstall(QuietContext* ctx, const std::wstring& package, const std::wstring& folder) {
  gc::PackageBlock block;
  if (ReadPackageBlock(package, &block)) ParseJson(block.config.c_str(), ctx->configuration);
  ctx->mode = 1;
  ctx->op = gc::kOpInstall;
  ctx->c = ctx->configuration.HasMember("channel") ? ctx->configuration.Get("channel").ToInt() : 30001;
  ctx->install_folder = folder;
  ctx->package_path = package;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency) {
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

int Fail(const char* what) {
  std::fprintf(stderr, "worker_timing: %s\n", what);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return Fail("usage: worker_timing.exe IMAGE FOLDER [MB [FILES [ROUNDS]]]");
  const std::wstring image_path = argv[1], folder = argv[2];
  const size_t mb = argc > 3 ? std::wcstoul(argv[3], nullptr, 10) : 200;
  const size_t files = argc > 4 ? std::wcstoul(argv[4], nullptr, 10) : 2000;
  const int rounds = argc > 5 ? static_cast<int>(std::wcstol(argv[5], nullptr, 10)) : 4;
  const TimingPayload payload(20261216u, files, mb << 20);

  const std::wstring cached = GetTempFolder() + L"gc_timing_" + std::to_wstring(mb) + L"_" + std::to_wstring(files) + L".exe";
  if (!Exists(cached)) {
    gc::ZipWriter zip;
    for (const auto& f : payload.files)
      if (!zip.AddFile(f.name, TimingPayload::Bytes(f))) return Fail("cannot add a payload file");
    std::string archive;
    if (!zip.Finish(&archive)) return Fail("cannot finish the archive");
    const std::string config = "{\"mode\":1}";
    std::string image = ReadBytes(image_path);
    if (image.empty()) return Fail("cannot read the image");
    if (!gc::AppendPackageBlock(image, config, &archive)) return Fail("cannot append the package block");
    if (!WriteWholeFile(cached, image)) return Fail("cannot write the installer");
  }

  std::vector<double> install_s, uninstall_s;
  for (int round = 0; round < rounds; ++round) {
    DeleteFolderTree(folder);
    if (!CreateFolderTree(folder)) return Fail("cannot make the install folder");
    LARGE_INTEGER frequency, t0, t1, t2;
    ::QueryPerformanceFrequency(&frequency);
    QuietContext ctx;
    PrepareInstall(&ctx, cached, folder);
    ::QueryPerformanceCounter(&t0);
    if (RunInstall(&ctx) != 0) return Fail("the install failed");
    ::QueryPerformanceCounter(&t1);
    if (round == 0) {
      for (const auto& f : payload.files) {
        std::wstring path = folder + L"\\" + std::wstring(f.name.begin(), f.name.end());
        for (wchar_t& c : path)
          if (c == L'/') c = L'\\';
        if (ReadBytes(path) != TimingPayload::Bytes(f)) return Fail(("installed file differs: " + f.name).c_str());
      }
      ::QueryPerformanceCounter(&t1);
      t0.QuadPart = t1.QuadPart;  // the check is not part of the install; time the next rounds
    }
    QuietContext un;
    ::QueryPerformanceCounter(&t1);
    if (!RunUninstall(&un, folder + L"\\unins000.exe")) return Fail("the uninstall failed");
    ::QueryPerformanceCounter(&t2);
    if (Exists(folder)) return Fail("the uninstall left the install folder");
    if (round > 0) install_s.push_back(Seconds(t0, t1, frequency));
    uninstall_s.push_back(Seconds(t1, t2, frequency));
    std::printf("round %d: install %.2f s, uninstall %.2f s\n", round, round > 0 ? install_s.back() : -1.0,
                uninstall_s.back());
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("%u files, %u MB: install median %.2f s of %u timed rounds, uninstall median %.2f s of %u\n",
              unsigned(files), unsigned(mb), median(install_s), unsigned(install_s.size()), median(uninstall_s),
              unsigned(uninstall_s.size()));
  return 0;
}
