#pragma once
// Figures of a rectangle of an image's stored samples, per channel: count,
// min, max, mean, standard deviation, median, how many samples sit at either
// end of the format's range, NaN and infinities, and a histogram. Integer
// codes are counted code by code, so every figure is exact: sums are whole
// numbers (the mean and the population standard deviation are rounded once,
// from them) and the median is a stored code (the lower of the two middle
// samples of an even count). Float sums are double sums, a row at a time,
// the rows' sums added with compensation (Neumaier's); the spread is taken
// about the mean in a second pass.
#include <cstdint>
#include <string>
#include <vector>

#include "base/image.h"
#include "viewer/channel.h"

namespace glimm {

// Equal-width bins from `from` to `to`: bin i holds values in
// [from + i w, from + (i + 1) w), the last one `to` as well.
struct Histogram {
  double from = 0, to = 0;
  std::vector<uint64_t> counts;
};

struct ChannelStats {
  std::string name;  // "R", "G", "B", "A", "grey", "Y", "Cb", "Cr"
  bool isFloat = false;
  uint64_t count = 0;  // samples in the region, NaN and infinities included
  // Over the finite samples (NaN when there are none); integer codes as the
  // file means them (a signed format's offset taken off).
  double min = 0, max = 0, mean = 0, sd = 0, median = 0;
  // Samples at the format's lowest and highest code; for floats, at or below
  // 0 and at or above 1 (what a display clips), infinities included.
  uint64_t low = 0, high = 0;
  uint64_t nan = 0, posInf = 0, negInf = 0;
  // One bin per code for samples of up to 8 bits; 256 bins over the code
  // range for deeper integers and over min .. max for floats.
  Histogram histogram;
};

// The figures of each channel of img's stored samples over `region`
// (clipped to the image): R G B A or grey (and A) of the samples, or with
// Y, Cb or Cr as `shown`, the codec's planes (each over the samples that
// cover the region). On all cores.
std::vector<ChannelStats> regionStats(const Image& img, Rect region, Channel shown);

// The figures of cur - ref over `region` of their common area, per channel
// of their compared format (compare.h), the differences in that format's
// units and held as floats.
std::vector<ChannelStats> differenceStats(const Image& cur, const Image& ref, Rect region);

}  // namespace glimm
