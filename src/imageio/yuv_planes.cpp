/*
 * Reads a plane's raw samples into its preset buffer, swapping byte pairs on big-endian hosts
 * above 8 bits, and guesses a matrix by picture height.
 */
#include "imageio/yuv_planes.h"

#include <bit>
#include <utility>

namespace glimm {

Error readPlane(Reader& in, Plane& p, uint8_t bits) {
  const size_t bytes = p.data.size();
  if (in.read(p.data.data(), bytes) != bytes) return Error("unexpected end of data");
  if (bits > 8 && std::endian::native == std::endian::big) {
    uint8_t* b = p.data.data();
    // Swapped in place, pair by pair; an odd trailing byte stays as read.
    for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(b[i], b[i + 1]);
  }
  return Error();
}

YCbCrMatrix guessedMatrix(int64_t height) { return height >= 720 ? YCbCrMatrix::BT709 : YCbCrMatrix::BT601; }

}  // namespace glimm
