#pragma once
// How far apart two whole images are: mean squared error and PSNR per
// channel and overall, the same on the codec's Y'CbCr planes when both images
// have alike planes, the largest difference and where it first occurs, how
// many pixels differ, and SSIM on luma; one line of text for them; and the
// search for the next differing pixel. The figures are those of ffmpeg's psnr
// filter, ImageMagick's PSNR (of opaque images: it weighs colour by alpha)
// and scikit-image's structural_similarity with its defaults, so a user can
// check them there.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/image.h"
#include "viewer/compare.h"

namespace glimm {

struct ChannelError {
  std::string name;
  double mse = 0;
  double psnr = 0;  // 10 log10(peak^2 / mse); +inf when mse is 0
};

struct Metrics {
  ComparePlan plan;  // the common area and the wider format, whose units all figures are in
  // The compared channels: "R", "G", "B" and "A", or "Y" (grey) and "A".
  std::vector<ChannelError> channels;
  double psnr = 0;  // from the mean of the channels' MSE
  // "Y", "Cb", "Cr" (or "Y" alone) at the planes' own depth, when both
  // images have planes of the same depth, subsampling and sizes; else empty.
  std::vector<ChannelError> planes;
  double planesPsnr = 0;  // from all planes' samples together
  double maxDiff = 0;     // the largest |difference| in any compared channel
  int64_t maxX = -1;      // the first pixel, in scan order, where it occurs;
  int64_t maxY = -1;      // -1 when no pixel differs
  int64_t differing = 0;  // pixels where any compared channel differs
  // Mean SSIM of every full 7x7 window of luma (the Y planes when the planes
  // are compared); none when the area is smaller than 7x7.
  std::optional<double> ssim;

  bool equal() const { return !plan.sizesDiffer && differing == 0; }
};

// Every figure in one pass over the rows, on all cores. Luma is BT.709's
// when bt709, else BT.601's.
Metrics compareImages(const Image& cur, const Image& ref, bool bt709);

// One line for the inspector, of about 150 characters at most: "PSNR R 48.13
// G 47.90 B 49.20 all 48.40 dB, max diff 3 at 12,40, 1234 pixels differ
// (0.52%), SSIM 0.99871", with ", Y'CbCr Y 50.01 Cb 52.30 Cr 51.98 all 50.80"
// before " dB" when the planes are compared; or "equal". After "common WxH
// area, " when the sizes differ and "as RGBA 16-bit, " when the formats do.
std::string metricsText(const Metrics& m);

// The next pixel after (x, y) in scan order, wrapping past the last to
// (0, 0), where any compared channel differs within the common area; a
// position outside the area starts at (0, 0) itself. None when no pixel
// differs.
std::optional<std::pair<int64_t, int64_t>> nextDifference(const Image& cur, const Image& ref, int64_t x, int64_t y);

}  // namespace glimm
