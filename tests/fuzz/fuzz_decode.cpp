// libFuzzer target: decodes arbitrary bytes with every decoder, as loadImage
// would after reading a file.
#include <cstddef>
#include <cstdint>

#include "base/image.h"
#include "imageio/load.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Hostile headers may claim huge sizes; keep grants well inside the RSS limit.
  glimm::setImageMemoryLimit(uint64_t{256} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  glimm::decodeImage(data, size);
  return 0;
}
