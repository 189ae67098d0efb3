/*
 * Checks a slice by its offset from the buffer's start: a first sample outside the buffer fails,
 * else the last sample's end must fit.
 */
#include "imageio/exr_slice.h"

namespace glimm {

bool sliceInside(const uint8_t* buffer, size_t bufferBytes, const uint8_t* first, int64_t columns, int64_t rows,
                 size_t xStride, size_t yStride, size_t sampleBytes) {
  if (columns <= 0 || rows <= 0) return true;  // nothing is written
  const auto begin = reinterpret_cast<uintptr_t>(buffer), at = reinterpret_cast<uintptr_t>(first);
  if (at < begin || at - begin > bufferBytes) return false;
  // The last sample's end, in 128 bits: hostile sizes overflow 64.
  const unsigned __int128 end = static_cast<unsigned __int128>(at - begin) +
                                static_cast<unsigned __int128>(columns - 1) * xStride +
                                static_cast<unsigned __int128>(rows - 1) * yStride + sampleBytes;
  // For example offset 0, 4 columns of xStride 4, 2 rows of yStride 16, sampleBytes 4: end
  // 0+12+16+4 = 32 fits 32 bytes.
  return end <= bufferBytes;
}

}  // namespace glimm
