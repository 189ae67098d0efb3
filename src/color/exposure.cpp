#include "color/exposure.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace glimm {
namespace {

// The sRGB transfer function on a value already clamped to [0, 1], scaled
// to bytes and rounded half up: the reference the tables reproduce.
uint8_t encodeSrgb(double v) {
  const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  const double scaled = s * 255;
  return static_cast<uint8_t>(std::floor(scaled + 0.5));
}

double exposureScale(int stops) { return std::ldexp(1.0, std::clamp(stops, -kMaxExposureStops, kMaxExposureStops)); }

// A stored value times the exposure's scale: exact in double, as the scale
// is a power of two; as a float it differs only where no byte can tell
// (below 2^-126, or beyond the float range, which still clamps to 1).
float exposed(float linear, double scale) { return static_cast<float>(static_cast<double>(linear) * scale); }

// Buckets of the floats in [2^-13, 1] by their bit pattern's top bits (all
// below 2^-13 encode to 0: byte 1 starts near 1.5e-4). Eight mantissa bits
// per bucket keep every bucket's encoded value from rising by more than one
// byte (the steepest slope, at 1, rises 0.44 of a byte across a bucket), so
// a bucket's byte is its first value's, plus one from the bucket's step up
// on. The tables, 16 KiB, stay in the first-level cache.
constexpr int kBucketShift = 15;
constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kLowestBits = 0x39000000;  // 2^-13
constexpr size_t kBuckets = ((kOneBits - kLowestBits) >> kBucketShift) + 1;

struct FloatTable {
  std::array<uint8_t, kBuckets> base;
  std::array<float, kBuckets> step;  // where the bucket's byte steps up; +inf when it does not

  FloatTable() {
    // The smallest float in [0, 1] that encodes to each byte 1..255, found
    // by bisection over bit patterns (the encoding only rises).
    std::array<uint32_t, 256> first{};
    for (int k = 1; k <= 255; ++k) {
      uint32_t lo = 0, hi = kOneBits;  // encode(lo) < k <= encode(hi)
      while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        (encodeSrgb(std::bit_cast<float>(mid)) >= k ? hi : lo) = mid;
      }
      first[k] = hi;
    }
    int k = 0;  // the byte at the current bucket's start
    for (size_t b = 0; b < kBuckets; ++b) {
      const uint32_t start = kLowestBits + (static_cast<uint32_t>(b) << kBucketShift);
      while (k < 255 && first[k + 1] <= start) ++k;
      base[b] = static_cast<uint8_t>(k);
      const uint32_t end = start + (uint32_t{1} << kBucketShift);
      step[b] =
          k < 255 && first[k + 1] < end ? std::bit_cast<float>(first[k + 1]) : std::numeric_limits<float>::infinity();
    }
  }

  // Any v: NaN and all below 2^-13 give 0, all from 1 up 255.
  uint8_t operator()(float v) const {
    v = v > kLowest ? v : kLowest;
    v = v < 1 ? v : 1;
    const size_t b = (std::bit_cast<uint32_t>(v) - kLowestBits) >> kBucketShift;
    return static_cast<uint8_t>(base[b] + (v >= step[b]));
  }

  static constexpr float kLowest = 0x1p-13f;
};

const FloatTable& floatTable() {
  static const std::unique_ptr<FloatTable> table = std::make_unique<FloatTable>();
  return *table;
}

uint8_t alphaByte(float a) {
  const double v = a > 0 ? (a < 1 ? static_cast<double>(a) : 1.0) : 0.0;
  return static_cast<uint8_t>(std::floor(v * 255 + 0.5));
}

// One pixel's four bytes in a single store.
inline void put(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  const uint32_t px = r | g << 8 | b << 16 | a << 24;  // little-endian: R first
  std::memcpy(d, &px, 4);
}

// Writes RGBA from `channels` samples per pixel, each colour through
// `colour` and alpha through `alpha`.
template <typename Sample, typename Colour, typename Alpha>
void fill(const Sample* s, size_t pixels, int channels, uint8_t* d, const Colour& colour, const Alpha& alpha) {
  switch (channels) {
    case 1:
      for (size_t i = 0; i < pixels; ++i, s += 1, d += 4) {
        const uint32_t v = colour(s[0]);
        put(d, v, v, v, 255);
      }
      break;
    case 2:
      for (size_t i = 0; i < pixels; ++i, s += 2, d += 4) {
        const uint32_t v = colour(s[0]);
        put(d, v, v, v, alpha(s[1]));
      }
      break;
    case 3:
      for (size_t i = 0; i < pixels; ++i, s += 3, d += 4) put(d, colour(s[0]), colour(s[1]), colour(s[2]), 255);
      break;
    default:
      for (size_t i = 0; i < pixels; ++i, s += 4, d += 4) put(d, colour(s[0]), colour(s[1]), colour(s[2]), alpha(s[3]));
      break;
  }
}

}  // namespace

uint8_t exposedByte(float linear, int stops) { return floatTable()(exposed(linear, exposureScale(stops))); }

void exposeSamples(const Image& image, int stops, uint8_t* rgba) {
  const Rect r = image.writtenPart();
  const size_t width = static_cast<size_t>(image.width), pixels = static_cast<size_t>(r.width);
  const int channels = image.samples.format.channels;
  const double scale = exposureScale(stops);
  const FloatTable& table = floatTable();
  // Row by row over what the decoder wrote, the rest left as it is.
  auto rows = [&](const auto* samples, const auto& colour, const auto& alpha) {
    for (int64_t y = r.y; y < r.y + r.height; ++y) {
      const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(r.x);
      fill(samples + at * static_cast<size_t>(channels), pixels, channels, rgba + at * 4, colour, alpha);
    }
  };
  if (image.samples.format.type == SampleType::F16) {
    // Every half pattern once: cheaper than converting each sample.
    std::array<uint8_t, 65536> colour, alpha;
    for (uint32_t h = 0; h < 65536; ++h) {
      const float v = halfToFloat(static_cast<uint16_t>(h));
      colour[h] = table(exposed(v, scale));
      alpha[h] = alphaByte(v);
    }
    rows(
        reinterpret_cast<const uint16_t*>(image.samples.data.data()), [&](uint16_t h) { return colour[h]; },
        [&](uint16_t h) { return alpha[h]; });
    return;
  }
  rows(
      reinterpret_cast<const float*>(image.samples.data.data()), [&](float v) { return table(exposed(v, scale)); },
      alphaByte);
}

void exposeRaster(Image& image, int stops) { exposeSamples(image, stops, image.pixels.data()); }

void uintRaster(Image& img) {
  const int ch = img.samples.format.channels;
  const Rect w = img.writtenPart();
  for (int64_t y = w.y; y < w.y + w.height; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(w.x);
    const auto* s = reinterpret_cast<const uint32_t*>(img.samples.data.data()) + at * static_cast<size_t>(ch);
    uint8_t* d = img.pixels.data() + at * 4;
    for (int64_t x = 0; x < w.width; ++x, s += ch, d += 4) {
      const bool grey = ch <= 2;
      d[0] = static_cast<uint8_t>(s[0] >> 24);
      d[1] = static_cast<uint8_t>(s[grey ? 0 : 1] >> 24);
      d[2] = static_cast<uint8_t>(s[grey ? 0 : 2] >> 24);
      d[3] = ch == 2 || ch == 4 ? static_cast<uint8_t>(s[ch - 1] >> 24) : 255;
    }
  }
}

}  // namespace glimm
