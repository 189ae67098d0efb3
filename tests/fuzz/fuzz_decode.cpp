// libFuzzer target: decodes arbitrary bytes with every decoder, as loadImage
// would after reading a file, under this machine's memory budget, and treats
// a cost out of proportion to the input as a finding.
#include <cstddef>
#include <cstdint>

#include "cost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  glimm::fuzz::decodeWithinCost(data, size);
  return 0;
}
