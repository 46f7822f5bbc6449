// libFuzzer entry for the base64 decoder (see run.sh).
#include <cstdio>
#include <cstdlib>

#include "tests/base/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = gc::CheckBase64Input(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
