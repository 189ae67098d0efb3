#include "imageio/canvas.h"

#include <algorithm>
#include <cstring>

namespace glimm {

void copyCanvas(const Image& from, Image& to) {
  constexpr size_t kBlock = 4096;
  static const uint8_t zeros[kBlock] = {};
  const size_t n = std::min(from.pixels.size(), to.pixels.size());
  const uint8_t* src = from.pixels.data();
  uint8_t* dst = to.pixels.data();
  for (size_t at = 0; at < n; at += kBlock) {
    const size_t k = std::min(kBlock, n - at);
    if (std::memcmp(src + at, zeros, k) != 0) std::memcpy(dst + at, src + at, k);
  }
}

}  // namespace glimm
