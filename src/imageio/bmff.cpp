#include "imageio/bmff.h"

#include <algorithm>
#include <cstring>

namespace glimm {

bool hasBrand(const uint8_t* h, size_t n, const char* brand) {
  if (n < 16 || std::memcmp(h + 4, "ftyp", 4) != 0) return false;
  uint64_t size = uint64_t{h[0]} << 24 | uint64_t{h[1]} << 16 | uint64_t{h[2]} << 8 | h[3];
  if (size < 16) return false;
  if (std::memcmp(h + 8, brand, 4) == 0) return true;
  // Compatible brands follow the major brand and its version.
  size_t end = static_cast<size_t>(std::min<uint64_t>(size, n));
  for (size_t at = 16; at + 4 <= end; at += 4)
    if (std::memcmp(h + at, brand, 4) == 0) return true;
  return false;
}

}  // namespace glimm
