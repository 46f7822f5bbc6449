// libFuzzer entry for the JSON reader and writers (see run.sh).
#include <cstdio>
#include <cstdlib>

#include "tests/base/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = gc::CheckJsonInput(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
