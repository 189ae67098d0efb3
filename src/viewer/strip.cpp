/*
 * Draws the viewer's per-frame PSNR table as a bar graph along the bottom rows of an image, one
 * pixel column at a time. stripFrameAt maps each column to the first frame it covers, and
 * drawStrip takes the next column's first frame as the end of this one's range. A column shows the
 * lowest PSNR of the frames computed so far within its range. Columns with no computed frames are
 * filled as pending, and the column holding the current frame is drawn in the mark colour.
 */
#include "viewer/strip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glimm {

// Spreads frames evenly over w columns: with w = 4 and 10 frames, columns 0 to 3 start at frames
// 0, 2, 5 and 7. With more columns than frames, neighbouring columns repeat a frame.
int64_t stripFrameAt(int64_t x, int64_t w, int64_t frames) {
  if (w <= 0 || frames <= 0) return 0;
  return std::clamp<int64_t>(x, 0, w - 1) * frames / w;
}

void drawStrip(const FrameTable& t, int64_t current, Image& out) {
  const int64_t w = out.width, h = out.height, n = t.frames;
  if (w <= 0 || h <= 0 || n <= 0) return;
  // Below 48 rows the strip takes the whole image.
  const int64_t top = std::max<int64_t>(0, h - stripHeight), rows = h - top;
  // The bars span the finite PSNRs worked out so far, the lowest kept visible.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const FrameRow& r : t.rows)
    if (std::isfinite(r.psnrAll)) lo = std::min(lo, r.psnrAll), hi = std::max(hi, r.psnrAll);
  // Leaves the tab rows plus one spare row above the tallest bar, and keeps at least one row.
  const int64_t tall = std::max<int64_t>(rows - stripTab - 1, 1);
  const auto barOf = [&](double psnr) -> int64_t {
    if (std::isnan(psnr) || psnr == -std::numeric_limits<double>::infinity()) return 0;
    // When there is no finite range (hi <= lo), every finite PSNR also gets the full height.
    if (std::isinf(psnr) || hi <= lo) return tall;
    const double span = hi - lo;
    // The scale starts an eighth of the range below lo, so the lowest PSNR still gets about a
    // ninth of the height. With tall 41, lo 30 and hi 48, PSNR 30 gives llround(41 * 2.25 / 20.25)
    // = 5 and PSNR 48 gives 41.
    return std::clamp<int64_t>(std::llround(static_cast<double>(tall) * (psnr - lo + span / 8) / (span * 9 / 8)), 1,
                               tall);
  };
  const auto done = static_cast<int64_t>(t.rows.size());
  for (int64_t x = 0; x < w; ++x) {
    // A column's range is never empty, and the last column runs to the final frame.
    const int64_t f0 = stripFrameAt(x, w, n), f1 = std::max(f0 + 1, x + 1 < w ? stripFrameAt(x + 1, w, n) : n);
    const bool marked = current >= f0 && current < f1;
    std::array<uint8_t, 3> back = stripBackground, bar = stripBar;
    int64_t height = 0;
    // Rows are filled in frame order, so a frame index at or beyond the row count has no result
    // yet.
    if (f0 >= done) {
      back = stripPending;
    } else {
      // The worst of the column's frames: the lowest PSNR.
      const FrameRow* worst = &t.rows[static_cast<size_t>(f0)];
      for (int64_t f = f0 + 1; f < std::min(f1, done); ++f)
        if (!(t.rows[static_cast<size_t>(f)].psnrAll >= worst->psnrAll)) worst = &t.rows[static_cast<size_t>(f)];
      height = barOf(worst->psnrAll);
      if (std::isinf(worst->psnrAll) && worst->psnrAll > 0) bar = stripEqual;
    }
    if (marked) bar = stripMark;
    for (int64_t r = 0; r < rows; ++r) {
      const int64_t fromBottom = rows - 1 - r;
      // The top stripTab rows of the marked column form the tab. Below them, the bar fills upward
      // from the bottom row.
      const std::array<uint8_t, 3>& c = marked && r < stripTab ? stripMark : fromBottom < height ? bar : back;
      uint8_t* p = out.row(top + r) + x * 4;
      // Pixels are four bytes each and are written fully opaque.
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  }
}

}  // namespace glimm
