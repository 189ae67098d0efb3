#include "viewer/render_fast.h"

#include <algorithm>

namespace glimm {

void drawFrame(const Image& src, const FramePlan& p, bool smooth, tk::Bitmap& out) {
  uint8_t* o = out.pix.get();
  for (int64_t i = 0; i < out.w * out.h; ++i) std::copy(bg, bg + 4, o + i * 4);
  if (p.drawW <= 0 || p.drawH <= 0) return;
  for (int64_t dy = 0; dy < p.drawH; ++dy) {
    const int64_t py = p.startOY + dy;
    for (int64_t dx = 0; dx < p.drawW; ++dx) {
      const int64_t px = p.startOX + dx;
      uint8_t* d = o + (py * out.w + px) * 4;
      if (smooth) {
        const double sx = (static_cast<double>(px - p.ox) + 0.5) / p.zoom - 0.5;
        const double sy = (static_cast<double>(py - p.oy) + 0.5) / p.zoom - 0.5;
        const Rgba c = bilinearSample(src, sx, sy, src.width, src.height);
        d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
      } else {
        int64_t sy = static_cast<int64_t>(static_cast<double>(py - p.oy) / p.zoom);
        int64_t sx = static_cast<int64_t>(static_cast<double>(px - p.ox) / p.zoom);
        if (sy >= src.height) sy = src.height - 1;
        if (sx >= src.width) sx = src.width - 1;
        std::copy(src.row(sy) + sx * 4, src.row(sy) + sx * 4 + 4, d);
      }
    }
  }
}

}  // namespace glimm
