/*
 * Puts two images into common units for comparison. planComparison picks the shared area and the
 * wider format once; compareRow then turns any row of either image into that plan's units, four
 * doubles a pixel, reading stored samples when there are any and the 8-bit raster otherwise.
 * sampleDifference subtracts under NaN rules, and comparedChannels says which of the four doubles
 * count.
 */
#include "viewer/compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimm {

namespace {

bool colour(const SampleFormat& f) { return f.channels >= 3; }

// The largest value of an integer format; shallow files keep their own.
double integerPeak(const SampleFormat& f) { return std::ldexp(1.0, f.bits ? f.bits : 8) - 1; }

}  // namespace

ComparePlan planComparison(const Image& cur, const Image& ref) {
  const SampleFormat& a = cur.samples.format;
  const SampleFormat& b = ref.samples.format;
  ComparePlan p;
  // 100x50 against 80x60 gives a common area of 80x50.
  p.width = std::min(cur.width, ref.width);
  p.height = std::min(cur.height, ref.height);
  p.sizesDiffer = cur.width != ref.width || cur.height != ref.height;
  const bool rgb = colour(a) || colour(b);
  const bool alpha = a.hasAlpha() || b.hasAlpha();
  p.format.channels = static_cast<uint8_t>((rgb ? 3 : 1) + (alpha ? 1 : 0));
  if (a.isFloat() || b.isFloat()) {
    // Half floats are kept only when both images are half; half mixed with F32 or with an integer
    // format becomes F32.
    const bool single = a.type == SampleType::F32 || b.type == SampleType::F32 || !a.isFloat() || !b.isFloat();
    p.format.type = single ? SampleType::F32 : SampleType::F16;
    p.format.bits = single ? 32 : 16;
    // A float plan has peak 1: compareRow maps integer samples into [0, 1].
    p.peak = 1;
  } else {
    p.format.bits = std::max(a.bits, b.bits);
    // A 10-bit image against an 8-bit one gives 10 bits, U16 storage and a peak of 1023.
    p.format.type = p.format.bits > 16 ? SampleType::U32 : p.format.bits > 8 ? SampleType::U16 : SampleType::U8;
    // The plan is signed only when both images are.
    p.format.isSigned = a.isSigned && b.isSigned;
    p.peak = integerPeak(p.format);
  }
  // Judged on the two images' own formats, not on the plan.
  p.formatsDiffer = a.channels != b.channels || a.bits != b.bits || a.type != b.type || a.isSigned != b.isSigned;
  return p;
}

double sampleDifference(double a, double b) {
  // Checked before subtracting, because equal infinities would otherwise give inf - inf, a NaN.
  if (a == b || (std::isnan(a) && std::isnan(b))) return 0;
  if (std::isnan(a) || std::isnan(b)) return INFINITY;
  return a - b;
}

bool alikePlanes(const Planes& a, const Planes& b) {
  auto sized = [](const Plane& p, const Plane& q) { return p.width == q.width && p.height == q.height; };
  return a.present() && b.present() && a.bits == b.bits && a.chromaShiftX == b.chromaShiftX &&
         a.chromaShiftY == b.chromaShiftY && a.monochrome == b.monochrome && sized(a.y, b.y) && sized(a.cb, b.cb) &&
         sized(a.cr, b.cr);
}

ChannelList comparedChannels(const ComparePlan& p) {
  switch (p.format.channels) {
    // Grey reads index 0 alone (the other entries are filler); grey with alpha reads index 3,
    // where compareRow puts the alpha.
    case 1: return {{0, 0, 0, 0}, 1};
    case 2: return {{0, 3, 0, 0}, 2};
    case 3: return {{0, 1, 2, 0}, 3};
    default: return {{0, 1, 2, 3}, 4};
  }
}

void compareRow(const Image& img, const ComparePlan& p, int64_t y, int64_t x0, int64_t n, double* out) {
  const SampleFormat& f = img.samples.format;
  const size_t ch = f.channels;
  // Where each of R, G, B and A comes from among the file's channels (-1: opaque).
  static constexpr int from[5][4] = {{}, {0, 0, 0, -1}, {0, 0, 0, 1}, {0, 1, 2, -1}, {0, 1, 2, 3}};
  // The row is chosen by the file's channel count; counts outside 1 to 4 use the RGBA row. For
  // grey, 0, 0, 0 repeats the grey as R, G and B, and -1 marks an opaque alpha.
  const int* src = from[ch >= 1 && ch <= 4 ? ch : 4];
  const double own = f.isFloat() ? 1 : integerPeak(f);
  // Integers to the plan's depth; into [0, 1] when the plan is float.
  const double scale = p.format.isFloat() ? (f.isFloat() ? 1 : 1 / own) : p.peak / own;
  auto put = [&](double* px, const auto& get) {
    for (int c = 0; c < 4; ++c) {
      // A missing alpha takes the file's own peak, so after scaling it equals the plan's peak:
      // opaque.
      const double v = src[c] < 0 ? own : get(src[c]);
      px[c] = v * scale;
    }
  };
  if (img.samples.stored()) {
    const size_t bps = f.bytesPerSample();
    // Stored samples are interleaved, ch * bps bytes a pixel.
    const uint8_t* base =
        img.samples.data.data() +
        (static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x0)) * ch * bps;
    for (int64_t i = 0; i < n; ++i, base += ch * bps) {
      put(out + i * 4, [&](int c) -> double {
        const uint8_t* s = base + static_cast<size_t>(c) * bps;
        uint16_t u16;
        uint32_t u32;
        float f32;
        switch (f.type) {
          case SampleType::U16: std::memcpy(&u16, s, 2); return u16;
          case SampleType::U32: std::memcpy(&u32, s, 4); return u32;
          case SampleType::F16: std::memcpy(&u16, s, 2); return halfToFloat(u16);
          case SampleType::F32: std::memcpy(&f32, s, 4); return f32;
          case SampleType::U8: break;
        }
        // U8 samples are read as a single byte.
        return s[0];
      });
    }
    return;
  }
  // 8-bit and shallower samples live in the raster (grey in R, alpha in A);
  // a shallower file's values were widened to v * 255 / (2^bits - 1).
  const uint8_t* px = img.row(y) + x0 * 4;
  // Only depths 1 to 7 count as shallow; a depth of 0 is read as 8.
  const bool shallow = f.bits > 0 && f.bits < 8;
  // 8-bit colour rasters go straight through; a missing alpha becomes own * scale, the plan's
  // opaque value.
  if (ch >= 3 && !shallow) {  // the common case, kept simple for speed
    const double opaque = own * scale;
    for (int64_t i = 0; i < n; ++i, px += 4, out += 4) {
      out[0] = px[0] * scale, out[1] = px[1] * scale, out[2] = px[2] * scale;
      out[3] = ch == 4 ? px[3] * scale : opaque;
    }
    return;
  }
  for (int64_t i = 0; i < n; ++i, px += 4) {
    put(out + i * 4, [&](int c) -> double {
      // For grey files (two channels or fewer), the alpha is read from the raster's A byte, not
      // from G.
      const uint8_t v = px[ch <= 2 && c == 1 ? 3 : c];
      // This reverses the widening: for a 4-bit file (own 15), raster byte 136 gives (136 * 15 +
      // 127) / 255 = 8, and 255 gives 15.
      return shallow ? (v * static_cast<unsigned>(own) + 127) / 255 : v;
    });
  }
}

}  // namespace glimm
