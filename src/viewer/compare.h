#pragma once
// Two images compared sample by sample: over their common top-left area and
// in the wider of their two formats, so an 8-bit file and its 16-bit source,
// or a grey image and a colour one, can be set side by side. Shared by the
// difference frames, the metrics and the search for the next differing pixel.
#include <cstdint>

#include "base/image.h"

namespace glimm {

struct ComparePlan {
  int64_t width = 0;  // the common top-left area
  int64_t height = 0;
  // The wider format: colour when either is colour (grey is repeated as R, G
  // and B), alpha when either has alpha (a missing alpha is opaque), the
  // deeper integer depth, or floats when either holds floats.
  SampleFormat format;
  double peak = 1;  // the format's largest value: 2^bits - 1, or 1 for floats
  bool sizesDiffer = false;
  bool formatsDiffer = false;
};

ComparePlan planComparison(const Image& cur, const Image& ref);

// Pixels x0 .. x0 + n - 1 of row y of img (inside the plan's area) in the
// plan's units, four doubles a pixel (R, G, B, A): integers scaled from
// their own depth's peak to the plan's (exact when the depths agree), floats
// as stored.
void compareRow(const Image& img, const ComparePlan& p, int64_t y, int64_t x0, int64_t n, double* out);

// a - b in the plan's units, with equal values (infinities and NaNs alike)
// giving 0 and a NaN against a number giving infinity.
double sampleDifference(double a, double b);

// Both images have the codec's planes, of one depth, subsampling and size:
// their Y'CbCr samples can be compared one for one.
bool alikePlanes(const Planes& a, const Planes& b);

// The plan's channels as indices into compareRow's four: {0} for grey,
// {0, 3} grey and alpha, {0, 1, 2} RGB, {0, 1, 2, 3} RGBA.
struct ChannelList {
  int index[4];
  int count;
};
ChannelList comparedChannels(const ComparePlan& p);

}  // namespace glimm
