/*
 * Builds each reference frame in two passes: the whole frame is first filled with the background
 * colour, and then the zoomed image is drawn over it. The image's top-left corner comes from
 * naturalOffset plus the pan, and its drawn rectangle is clipped to the frame. Each visible pixel
 * then takes either a bilinear sample at its centre, through bilinearSample and lerpF, or the
 * nearest source pixel by truncation. Nothing is cached between pixels, so every output pixel can
 * be traced back to the formula alone.
 */
#include "support/render_reference.h"

#include <cmath>

#include "viewer/geometry.h"
#include "viewer/render.h"

namespace glimm {

// Worked example: with corners 0, 100, 0, 200 and fx = fy = 0.5, top is 50, bot is 100 and the
// result is 75.
double lerpF(double c00, double c10, double c01, double c11, double fx, double fy) {
  const double top = c00 + (c10 - c00) * fx;
  const double bot = c01 + (c11 - c01) * fx;
  return top + (bot - top) * fy;
}

Rgba bilinearSample(const Image& img, double x, double y, int64_t w, int64_t h) {
  // floor rather than a cast, so a position left of the first centre, such as -0.5, gives -1 and
  // clamps to 0 instead of truncating to 0 with a wrong fraction.
  const auto X = static_cast<int64_t>(std::floor(x));
  const auto Y = static_cast<int64_t>(std::floor(y));
  // x1 and y1 clamp from X + 1 and Y + 1, so where clamping moved x0 (or y0)
  // both columns (rows) coincide and the blend repeats the border pixel.
  const int64_t x0 = clampInt(X, 0, w - 1), y0 = clampInt(Y, 0, h - 1);
  const int64_t x1 = clampInt(X + 1, 0, w - 1), y1 = clampInt(Y + 1, 0, h - 1);
  const uint8_t* c00 = img.row(y0) + x0 * 4;
  const uint8_t* c10 = img.row(y0) + x1 * 4;
  const uint8_t* c01 = img.row(y1) + x0 * 4;
  const uint8_t* c11 = img.row(y1) + x1 * 4;
  // The fractions are taken from the clamped x0 and y0, so at an edge they can fall outside 0..1.
  // For example, x = -0.5 gives fx = -0.5, but there c00 equals c10, so the blend is just the
  // border pixel.
  const double fx = x - static_cast<double>(x0), fy = y - static_cast<double>(y0);
  uint8_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(lerpF(c00[i], c10[i], c01[i], c11[i], fx, fy));
  return {c[0], c[1], c[2], c[3]};
}

Image referenceFrame(const Image& src, double zoom, double panX, double panY, bool smooth, int64_t w, int64_t h) {
  const int64_t imgW = src.width, imgH = src.height;
  const Offset nat = naturalOffset(imgW, imgH, zoom, w, h);
  Image out = newFrame(w, h);
  auto put = [&](int64_t x, int64_t y, const uint8_t* c) {
    uint8_t* d = out.pixels.data() + (y * w + x) * 4;
    for (int i = 0; i < 4; ++i) d[i] = c[i];
  };
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) put(x, y, bg);

  // The drawn size is truncated: a 3-pixel-wide image at zoom 1.5 covers 4 frame pixels, not 4.5.
  const auto newW = static_cast<int64_t>(static_cast<double>(imgW) * zoom);
  const auto newH = static_cast<int64_t>(static_cast<double>(imgH) * zoom);
  // The image's corner in frame pixels. It is negative when the pan pushes the image past the left
  // or top edge, and the cast truncates toward zero.
  const auto ox = static_cast<int64_t>(nat.x + panX);
  const auto oy = static_cast<int64_t>(nat.y + panY);
  int64_t drawW = newW, drawH = newH, startOX = ox, startOY = oy;
  // Clipping example: with w = 100, ox = -30 and newW = 200, drawW becomes 170 from startOX 0. The
  // right-edge check below then cuts it to 100.
  if (startOX < 0) {
    drawW = drawW + startOX;
    startOX = 0;
  }
  if (startOY < 0) {
    drawH = drawH + startOY;
    startOY = 0;
  }
  if (startOX + drawW > w) drawW = w - startOX;
  if (startOY + drawH > h) drawH = h - startOY;
  // An image wholly outside the frame leaves only the background.
  if (drawW <= 0 || drawH <= 0) return out;

  for (int64_t dy = 0; dy < drawH; ++dy) {
    const int64_t py = startOY + dy;
    for (int64_t dx = 0; dx < drawW; ++dx) {
      const int64_t px = startOX + dx;
      if (smooth) {
        // Frame pixel centres map back to source positions. At zoom 2, the first drawn pixel (px -
        // ox = 0) samples at 0.5 / 2 - 0.5 = -0.25.
        const double srcX = (static_cast<double>(px - ox) + 0.5) / zoom - 0.5;
        const double srcY = (static_cast<double>(py - oy) + 0.5) / zoom - 0.5;
        const Rgba c = bilinearSample(src, srcX, srcY, imgW, imgH);
        const uint8_t v[4] = {c.r, c.g, c.b, c.a};
        put(px, py, v);
      } else {
        // Nearest neighbour truncates the scaled offset. The clamp keeps the chosen row inside the
        // image.
        auto srcY = static_cast<int64_t>(static_cast<double>(py - oy) / zoom);
        if (srcY >= imgH) srcY = imgH - 1;
        auto srcX = static_cast<int64_t>(static_cast<double>(px - ox) / zoom);
        if (srcX >= imgW) srcX = imgW - 1;
        put(px, py, src.row(srcY) + srcX * 4);
      }
    }
  }
  return out;
}

}  // namespace glimm
