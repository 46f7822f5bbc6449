// Time and peak memory of one hostile-server case, printed as one "[hostile]" line of
// the test log. The peak is the process's so far (Windows keeps no per-case peak), so a
// case that buffered without bound shows as a jump at that case, and fails the bound.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace nettest {

// Above what a bounded case needs (a body in memory is held to 16 MiB, the test process
// itself takes about 30 MiB), below what reading the hostile 40 MiB bodies whole reaches.
// Both figures are checked: Wine does not count every allocation as private bytes.
constexpr size_t kHostilePeakBoundKib = 64 * 1024;

class HostileCase {
 public:
  explicit HostileCase(std::string name)
      : name_(std::move(name)), start_(std::chrono::steady_clock::now()) {}
  ~HostileCase() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    PROCESS_MEMORY_COUNTERS m = {};
    m.cb = sizeof(m);
    GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof(m));
    const size_t ws_kib = m.PeakWorkingSetSize / 1024;
    const size_t private_kib = m.PeakPagefileUsage / 1024;
    std::printf("[hostile] %-44s %7.2f s  peak working set %7zu KiB  peak private %7zu KiB\n",
                name_.c_str(), seconds, ws_kib, private_kib);
    std::fflush(stdout);
    EXPECT_LT(ws_kib, kHostilePeakBoundKib) << name_;
    EXPECT_LT(private_kib, kHostilePeakBoundKib) << name_;
  }
  HostileCase(const HostileCase&) = delete;
  HostileCase& operator=(const HostileCase&) = delete;

 private:
  std::string name_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace nettest
