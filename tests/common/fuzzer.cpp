// libFuzzer entry for one property check, chosen at build time with
// -DGC_FUZZ_CHECK=<check function in namespace gc> (see fuzz_run.sh). A check returns
// an empty text when the input is handled, otherwise what went wrong; a fault aborts,
// which is what libFuzzer records as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace gc {
std::string GC_FUZZ_CHECK(const uint8_t* data, size_t size);
}  // namespace gc

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = gc::GC_FUZZ_CHECK(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
