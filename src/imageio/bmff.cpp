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

namespace {

// The payload of the first box of `type` among the boxes in [at, end), after
// `skip` bytes of version and flags; false when there is none or a box
// header runs past the end.
bool findBox(const uint8_t* d, size_t& at, size_t& end, const char* type, size_t skip) {
  while (end - at >= 8) {
    uint64_t size = uint64_t{d[at]} << 24 | uint64_t{d[at + 1]} << 16 | uint64_t{d[at + 2]} << 8 | d[at + 3];
    size_t header = 8;
    if (size == 1) {
      if (end - at < 16) return false;
      size = 0;
      for (size_t i = 8; i < 16; ++i) size = size << 8 | d[at + i];
      header = 16;
    } else if (size == 0) {
      size = end - at;  // to the end
    }
    if (size < header || size > end - at) return false;
    if (std::memcmp(d + at + 4, type, 4) == 0) {
      if (size < header + skip) return false;
      end = at + static_cast<size_t>(size);
      at += header + skip;
      return true;
    }
    at += static_cast<size_t>(size);
  }
  return false;
}

}  // namespace

bool hasTransformProperty(const uint8_t* d, size_t n) {
  size_t at = 0, end = n;
  if (!findBox(d, at, end, "meta", 4) || !findBox(d, at, end, "iprp", 0) || !findBox(d, at, end, "ipco", 0))
    return false;
  for (const char* t : {"irot", "imir"}) {
    size_t a = at, e = end;
    if (findBox(d, a, e, t, 0)) return true;
  }
  return false;
}

}  // namespace glimm
