// A minimal program image for package-block tests: "MZ", the header offset 0x80 at 0x3C
// and a PE signature there; the four bytes before the signature hold the block offset.
#pragma once

#include <string>

#include "setup/package_block.h"

namespace gc::test {

inline std::string FakePeImage() {
  std::string image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  gc::StoreLe32(&image[0x3C], 0x80);
  image.replace(0x80, 4, std::string("PE\0\0", 4));
  return image;
}

}  // namespace gc::test
