// View geometry: centring offsets and whole-pixel truncation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "viewer/geometry.h"

namespace glimm {
namespace {

// Each case is an image size and zoom, a frame size, and the offset expected on each axis.
TEST(Geometry, NaturalOffsetCentresOnlyWhatIsStrictlySmaller) {
  struct Case {
    int64_t imgW, imgH;
    double zoom;
    int64_t frameW, frameH;
    double x, y;
  };
  // An axis is offset by half the room left over only when the scaled image is narrower than the
  // frame. For example, 7 pixels at 0.25x are 1.75 wide, and (10 - 1.75) / 2 = 4.125. A frame of 0
  // x 0 gives 0.
  const Case cases[] = {
      {640, 480, 1, 800, 600, 80, 60}, {400, 10, 1, 801, 11, 200.5, 0.5},
      {400, 300, 2, 800, 600, 0, 0},  // exactly as large: no centring
      {640, 480, 2, 800, 600, 0, 0},   {7, 7, 0.25, 10, 10, 4.125, 4.125},
      {100, 100, 1, 0, 0, 0, 0},  // before the first frame
  };
  for (const Case& c : cases) {
    const Offset o = naturalOffset(c.imgW, c.imgH, c.zoom, c.frameW, c.frameH);
    EXPECT_EQ(o.x, c.x) << c.imgW << " in " << c.frameW;
    EXPECT_EQ(o.y, c.y) << c.imgH << " in " << c.frameH;
  }
}

// The values past the int64 range come back clamped to plus or minus 9e18, and NaN comes back as
// 0.
TEST(Geometry, TruncPixelRoundsTowardZeroAndSaturates) {
  const std::pair<double, int64_t> cases[] = {
      {10.7, 10},
      {-0.7, 0},
      {-10.5, -10},
      {99.7, 99},
      {1e300, 9'000'000'000'000'000'000},
      {-std::numeric_limits<double>::infinity(), -9'000'000'000'000'000'000},
      {std::nan(""), 0},
  };
  for (auto [v, want] : cases) EXPECT_EQ(truncPixel(v), want) << v;
}

}  // namespace
}  // namespace glimm
