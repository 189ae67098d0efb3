#pragma once
// Frames of the difference between the image and the kept reference, made
// from the files' own samples (compare.h): each channel's difference scaled
// by a gain of 2^stops so that an off-by-one becomes visible, shown as its
// magnitude (black where equal) or signed (mid grey where equal, lighter
// where the image is larger).
#include <cstdint>

#include "base/image.h"
#include "viewer/channel.h"
#include "viewer/compare.h"
#include "viewer/false_colour.h"
#include "viewer/frame_plan.h"

namespace glimm {

enum class DiffMode : uint8_t { Off, Absolute, Signed };

// The gain steps from x1 up to x2^maxDiffGain.
inline constexpr int64_t maxDiffGain = 20;

// Mid grey: a signed difference of zero.
inline constexpr uint8_t diffZero = 128;

// The frame: the background, and over the plan's span (laid out for cur)
// the difference cur - ref. Each frame pixel shows the pixel the nearest
// neighbour frame shows there; below 1x, of the pixels it covers, the one
// whose largest channel difference is largest, so a single differing pixel
// stays visible zoomed out. Outside the common area: the background. In
// colour each of R, G and B shows its own difference (grey repeats one);
// with channel R, G, B or A chosen, that channel's difference as grey; with
// Y, Cb or Cr chosen and alike planes in both (alikePlanes), the difference
// of that plane's samples as grey, on the planes' peak (otherwise colour).
// A sample becomes |d| * 2^gain * 255 / peak (absolute) or
// 128 + d * 2^gain * 127 / peak (signed), rounded and clamped to 0 .. 255.
// Signed and `diverging` (false colour's diverging map): each pixel is
// coolwarm's colour for d over -m .. m (m = signedRange), of the one channel
// shown, in colour of the channel whose difference is largest in magnitude.
void drawDifference(const Image& cur, const Image& ref, const FramePlan& p, DiffMode mode, int64_t gain,
                    Channel channel, bool diverging, Image& out);

// The difference a signed frame shows at its ends: peak / 2^gain.
double signedRange(const Image& cur, const Image& ref, Channel channel, int64_t gain);

// Writes each visible pixel's differences (the compared channels', in the
// wider format's units, as floats: "-1", "0.125") inside it, over the
// difference frame drawn in out, once pixels are large enough (overlay.h).
void drawDifferenceValues(const Image& cur, const Image& ref, const FramePlan& p, Image& out);

}  // namespace glimm
