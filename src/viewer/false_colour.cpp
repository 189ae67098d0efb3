/*
 * Maps one channel of an image through a colour map for display and describes the range used.
 * ChannelReader yields a row of the chosen channel's stored values, either straight from the Y, Cb
 * or Cr plane or picked from the four values per pixel that compareRow gives. falseColourImage
 * reads rows once to find the finite range (unless a range is given), then again to colour every
 * pixel, and falseColourText prints the range it reports.
 */
#include "viewer/false_colour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "viewer/compare.h"
#include "viewer/plane_text.h"
#include "viewer/sample_text.h"

namespace glimm {

namespace {

// Row y of the mapped channel as doubles, the stored values.
class ChannelReader {
 public:
  // The plan is made against the image itself, so compareRow reads only this image's rows into
  // pixels_, four values per pixel.
  ChannelReader(const Image& img, Channel c) : img_(img), plan_(planComparison(img, img)) {
    const Planes& p = img.planes;
    if (c == Channel::Y || c == Channel::Cb || c == Channel::Cr) {
      plane_ = c == Channel::Y ? &p.y : c == Channel::Cb ? &p.cb : &p.cr;
      shiftX_ = c == Channel::Y ? 0 : p.chromaShiftX;
      // Chroma planes may be subsampled: a pixel at x reads the sample at x >> chromaShiftX, so
      // with a shift of 1, pixels 6 and 7 both read sample 3.
      shiftY_ = c == Channel::Y ? 0 : p.chromaShiftY;
    }
    // Position within each pixel's four values; R and Colour take 0.
    index_ = c == Channel::G ? 1 : c == Channel::B ? 2 : c == Channel::A ? 3 : 0;
    pixels_.resize(static_cast<size_t>(img.width) * 4);
  }

  void row(int64_t y, std::vector<double>& out) {
    out.resize(static_cast<size_t>(img_.width));
    if (plane_) {
      for (int64_t x = 0; x < img_.width; ++x)
        out[static_cast<size_t>(x)] = planeSample(img_.planes, *plane_, x >> shiftX_, y >> shiftY_);
      return;
    }
    compareRow(img_, plan_, y, 0, img_.width, pixels_.data());
    for (int64_t x = 0; x < img_.width; ++x)
      out[static_cast<size_t>(x)] = pixels_[static_cast<size_t>(x) * 4 + static_cast<size_t>(index_)];
  }

 private:
  const Image& img_;
  ComparePlan plan_;
  const Plane* plane_ = nullptr;
  int shiftX_ = 0, shiftY_ = 0;
  int index_ = 0;
  std::vector<double> pixels_;
};

// Whole values under 1e15 in magnitude print as integers, 12 as "12"; other values go through
// floatText at float precision.
std::string numberText(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
  return floatText(static_cast<float>(v));
}

}  // namespace

bool hasOneChannel(const Image& img, Channel c) {
  if (c == Channel::Colour) return img.samples.format.channels <= 2;
  const std::vector<Channel> cs = channelsOf(img);
  return std::find(cs.begin(), cs.end(), c) != cs.end();
}

Error falseColourImage(const Image& img, Channel c, FalseColour mode, Image& out, ValueRange& range,
                       const ValueRange* over, const Rect* within) {
  if (Error e = allocateImage(out, img.width, img.height)) return e;
  ChannelReader reader(img, c);
  std::vector<double> v;
  double low = std::numeric_limits<double>::infinity(), high = -low;
  const Rect from = within ? within->clippedTo(img.width, img.height) : Rect{0, 0, img.width, img.height};
  // With `over` given this loop never runs, so the image's values are not scanned.
  for (int64_t y = from.y; y < from.y + from.height && !over; ++y) {
    reader.row(y, v);
    for (int64_t x = from.x; x < from.x + from.width; ++x)
      if (const double s = v[static_cast<size_t>(x)]; std::isfinite(s))
        low = std::min(low, s), high = std::max(high, s);
  }
  if (over) low = over->low, high = over->high;
  if (low > high) low = high = 0;  // no finite value
  if (mode == FalseColour::Diverging) {
    // Symmetric about zero: a range of -3 .. 2 becomes -3 .. 3, so a value of 0 lands in the
    // middle of the map.
    high = std::max(std::fabs(low), std::fabs(high));
    low = -high;
  }
  range = {low, high};
  const ColourMap& map = mode == FalseColour::Diverging ? coolwarmMap() : viridisMap();
  const double span = high - low;
  for (int64_t y = 0; y < img.height; ++y) {
    reader.row(y, v);
    uint8_t* d = out.row(y);
    for (double s : v) {
      if (std::isnan(s)) {
        d[0] = d[1] = d[2] = 0;
      } else {
        // matplotlib's Normalize then ListedColormap lookup; an empty span maps to 0.
        const double t = span > 0 ? std::clamp((s - low) / span, 0.0, 1.0) : 0.0;
        // t = 0.5 picks entry 128; t = 1 would give 256, so it is held to the last entry, 255.
        const auto& rgb = map[static_cast<size_t>(std::min(t * 256, 255.0))];
        d[0] = rgb[0], d[1] = rgb[1], d[2] = rgb[2];
      }
      // Every pixel is opaque, NaN ones included.
      d[3] = 255;
      d += 4;
    }
  }
  return Error();
}

std::string falseColourText(FalseColour mode, const ValueRange& r, bool region) {
  std::string s = mode == FalseColour::Diverging ? "false colour coolwarm " : "false colour viridis ";
  s.append(numberText(r.low)).append(" .. ").append(numberText(r.high));
  if (mode == FalseColour::Exposure) return s.append(" (exposure window)");
  return region ? s.append(" (region)") : s;
}

}  // namespace glimm
