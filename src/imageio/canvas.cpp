/*
 * Copies just the written rectangle of a canvas, clipped to the destination's size, row by row,
 * and marks it written.
 */
#include "imageio/canvas.h"

#include <cstring>

namespace glimm {

void copyCanvas(const Image& from, Image& to) {
  const Rect r = from.writtenPart().clippedTo(to.width, to.height);
  for (int64_t y = r.y; y < r.y + r.height; ++y)
    std::memcpy(to.row(y) + r.x * 4, from.row(y) + r.x * 4, static_cast<size_t>(r.width) * 4);
  to.written = r;
}

}  // namespace glimm
