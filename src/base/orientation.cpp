#include "base/orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace glimm {
namespace {

// An orientation as "mirror left-right or not, then turn clockwise by
// quarter turns": the two parts compose simply.
struct Parts {
  bool mirror;
  uint8_t quarters;
};
constexpr Parts kParts[9] = {{false, 0}, {false, 0}, {true, 0}, {false, 2}, {true, 2},
                             {true, 3},  {false, 1}, {true, 1}, {false, 3}};

uint8_t fromParts(Parts p) {
  for (uint8_t o = 1; o <= 8; ++o)
    if (kParts[o].mirror == p.mirror && kParts[o].quarters == p.quarters) return o;
  return 1;
}

// Where the source pixel of output pixel (x, y) lies, as a start and two
// steps in source elements: source index = start + x * dx + y * dy, for a
// source of w x h elements (row stride `stride`) shown in orientation o.
struct Walk {
  int64_t start, dx, dy;
};
Walk walkFor(uint8_t o, int64_t w, int64_t h, int64_t stride) {
  const int64_t right = w - 1, bottom = (h - 1) * stride;
  switch (o) {
    case 2: return {right, -1, stride};
    case 3: return {bottom + right, -1, -stride};
    case 4: return {bottom, 1, -stride};
    case 5: return {0, stride, 1};
    case 6: return {bottom, -stride, 1};
    case 7: return {bottom + right, -stride, -1};
    case 8: return {right, stride, -1};
    default: return {0, 1, stride};
  }
}

// In square tiles, so that a quarter turn reads each source cache line
// while it is still cached rather than once per output row.
template <size_t N>
void turnElements(const uint8_t* src, int64_t srcStride, int64_t w, int64_t h, uint8_t o, uint8_t* dst) {
  constexpr int64_t kTile = 64;
  const Walk wk = walkFor(o, w, h, srcStride);
  const int64_t ow = swapsSides(o) ? h : w, oh = swapsSides(o) ? w : h;
  for (int64_t ty = 0; ty < oh; ty += kTile) {
    for (int64_t tx = 0; tx < ow; tx += kTile) {
      const int64_t xEnd = std::min(tx + kTile, ow), yEnd = std::min(ty + kTile, oh);
      for (int64_t y = ty; y < yEnd; ++y) {
        int64_t s = wk.start + y * wk.dy + tx * wk.dx;
        uint8_t* d = dst + static_cast<size_t>(y * ow + tx) * N;
        for (int64_t x = tx; x < xEnd; ++x, s += wk.dx, d += N) std::memcpy(d, src + static_cast<size_t>(s) * N, N);
      }
    }
  }
}

// Copies the w x h elements of `bytes` bytes at (x0, y0) of a source whose
// rows hold srcStride elements into dst, shown in orientation o.
void turn(const uint8_t* src, int64_t srcStride, int64_t x0, int64_t y0, int64_t w, int64_t h, size_t bytes, uint8_t o,
          uint8_t* dst) {
  src += static_cast<size_t>(y0 * srcStride + x0) * bytes;
  switch (bytes) {
    case 1: return turnElements<1>(src, srcStride, w, h, o, dst);
    case 2: return turnElements<2>(src, srcStride, w, h, o, dst);
    case 3: return turnElements<3>(src, srcStride, w, h, o, dst);
    case 4: return turnElements<4>(src, srcStride, w, h, o, dst);
    case 6: return turnElements<6>(src, srcStride, w, h, o, dst);
    case 8: return turnElements<8>(src, srcStride, w, h, o, dst);
    case 12: return turnElements<12>(src, srcStride, w, h, o, dst);
    default: return turnElements<16>(src, srcStride, w, h, o, dst);
  }
}

}  // namespace

bool validOrientation(uint8_t o) { return o >= 1 && o <= 8; }

uint8_t composeOrientations(uint8_t first, uint8_t then) {
  const Parts a = kParts[validOrientation(first) ? first : 1], b = kParts[validOrientation(then) ? then : 1];
  // turn(b) mirror(b) turn(a) mirror(a): a mirror reverses the turn it passes.
  const int turnA = b.mirror ? 4 - a.quarters : a.quarters;
  return fromParts({a.mirror != b.mirror, static_cast<uint8_t>((turnA + b.quarters) % 4)});
}

uint8_t inverseOrientation(uint8_t o) { return o == 6 ? 8 : o == 8 ? 6 : validOrientation(o) ? o : 1; }

Error orientedCopy(const Image& img, uint8_t o, CropRect crop, Image& out) {
  if (!validOrientation(o)) o = 1;
  if (crop.width <= 0 || crop.height <= 0) crop = {0, 0, img.width, img.height};
  if (crop.x < 0 || crop.y < 0 || crop.width > img.width - crop.x || crop.height > img.height - crop.y)
    return Error("crop outside the image");
  const Planes& p = img.planes;
  const bool planes = p.present();
  if (planes && !p.monochrome && ((crop.x & p.chromaShiftX) != 0 || (crop.y & p.chromaShiftY) != 0))
    return Error("crop splits a chroma sample");

  const bool swap = swapsSides(o);
  out = Image();
  if (Error e = allocateImage(out, swap ? crop.height : crop.width, swap ? crop.width : crop.height)) return e;
  if (Error e = allocateSamples(out, img.samples.format)) return e;
  if (planes) {
    const uint8_t sx = swap ? p.chromaShiftY : p.chromaShiftX, sy = swap ? p.chromaShiftX : p.chromaShiftY;
    if (Error e = allocatePlanes(out, p.bits, sx, sy, p.monochrome)) return e;
  }

  turn(img.pixels.data(), img.width, crop.x, crop.y, crop.width, crop.height, 4, o, out.pixels.data());
  if (img.samples.stored()) {
    const size_t bytes = img.samples.format.channels * img.samples.format.bytesPerSample();
    turn(img.samples.data.data(), img.width, crop.x, crop.y, crop.width, crop.height, bytes, o,
         out.samples.data.data());
  }
  if (planes) {
    const size_t bps = p.bytesPerSample();
    turn(p.y.data.data(), p.y.width, crop.x, crop.y, crop.width, crop.height, bps, o, out.planes.y.data.data());
    if (!p.monochrome) {
      const int64_t cx = crop.x >> p.chromaShiftX, cy = crop.y >> p.chromaShiftY;
      const int64_t cw = swap ? out.planes.cb.height : out.planes.cb.width;
      const int64_t ch = swap ? out.planes.cb.width : out.planes.cb.height;
      turn(p.cb.data.data(), p.cb.width, cx, cy, cw, ch, bps, o, out.planes.cb.data.data());
      turn(p.cr.data.data(), p.cr.width, cx, cy, cw, ch, bps, o, out.planes.cr.data.data());
    }
    out.planes.fullRange = p.fullRange;
    out.planes.matrix = p.matrix;
    out.planes.siting = p.siting;
  }
  return Error();
}

Error reorientImage(Image& img, uint8_t o, CropRect crop) {
  Image out;
  if (Error e = orientedCopy(img, o, crop, out)) return e;
  out.meta = std::move(img.meta);
  img = std::move(out);
  return Error();
}

}  // namespace glimm
