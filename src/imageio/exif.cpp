/*
 * Finds the EXIF Orientation value. It first drops an optional HEIF prefix (a 4-byte big-endian
 * offset) and the "Exif\0\0" marker. It then checks the TIFF byte-order header, follows the offset
 * to the first directory, and scans that directory's 12-byte entries for tag 0x0112.
 */
#include "imageio/exif.h"

#include <cstring>

namespace glimm {

uint8_t exifOrientation(const uint8_t* data, size_t n) {
  // Any block that starts with none of the known signatures is taken to be a HEIF item.
  if (n >= 4 && std::memcmp(data, "II", 2) != 0 && std::memcmp(data, "MM", 2) != 0 &&
      std::memcmp(data, "Exif", 4) != 0) {
    // A HEIF Exif item: the offset of the TIFF structure, after these four bytes.
    const size_t skip = size_t{data[0]} << 24 | size_t{data[1]} << 16 | size_t{data[2]} << 8 | data[3];
    // Comparing against n - 4 before adding keeps 4 + skip from overflowing; n >= 4 already holds
    // here.
    if (skip > n - 4) return 0;
    data += 4 + skip;
    n -= 4 + skip;
  }
  if (n >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
    data += 6;
    n -= 6;
  }
  if (n < 8) return 0;
  bool little;
  if (std::memcmp(data, "II*\0", 4) == 0) {
    little = true;
  } else if (std::memcmp(data, "MM\0*", 4) == 0) {
    little = false;
  } else {
    return 0;
  }
  auto u16 = [&](size_t at) {
    return little ? static_cast<uint32_t>(data[at] | data[at + 1] << 8)
                  : static_cast<uint32_t>(data[at] << 8 | data[at + 1]);
  };
  auto u32 = [&](size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  const size_t ifd = u32(4);
  // This makes the directory's 2-byte count lie in range; n >= 8 keeps n - 2 from wrapping.
  if (ifd > n - 2) return 0;
  const size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + i * 12;
    // An entry that would run past the data ends the search with 0.
    if (entry > n - 12) return 0;
    if (u16(entry) != 0x0112) continue;
    // A SHORT, one of it, held in the value field itself.
    if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 0;
    const uint32_t v = u16(entry + 8);
    return v >= 1 && v <= 8 ? static_cast<uint8_t>(v) : 0;
  }
  return 0;
}

}  // namespace glimm
