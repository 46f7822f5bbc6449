// libFuzzer entry for one check, chosen at build time with -DGC_FUZZ_CHECK=<function>
// (see run.sh).
#include <cstdio>
#include <cstdlib>

#include "tests/setup/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = gc::GC_FUZZ_CHECK(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
