/*
 * Turns Y'CbCr planes into RGB row by row: RowWalker hands each pixel its luma term and the chroma
 * terms of the chroma sample covering it, keeping one chroma row's terms while the luma rows
 * beneath it use them. planesToRaster leaves the work to YCbCrToRGB; planesToSamples writes 16-bit
 * samples clamped to the samples' depth, reading the planes as uint8_t or uint16_t by their bits.
 */
#include "color/planes_rgb.h"

#include <cstring>
#include <vector>

#include "color/ycbcr_rgb.h"

namespace glimm {

namespace {

// Calls put(x, luma term, chroma terms) for each pixel of row r, with T the
// planes' sample type. One chroma row's terms are shared by the luma rows
// it covers.
template <typename T>
class RowWalker {
 public:
  RowWalker(const Planes& p, const YCbCrToRGB& conv)
      : p_(p), conv_(conv), terms_(static_cast<size_t>(p.monochrome ? 0 : p.cb.width)) {}

  template <typename Put>
  void row(int64_t r, Put put) {
    const T* yr = reinterpret_cast<const T*>(p_.y.data.data()) + r * p_.y.width;
    if (p_.monochrome) {
      for (int64_t x = 0; x < p_.y.width; ++x) put(x, conv_.luma(yr[x]), kGrey);
      return;
    }
    // Terms are recomputed only when the chroma row changes: under 4:2:0, luma rows 0 and 1 both
    // read chroma row 0; termsRow_ starting at -1 forces the first computation.
    if (const int64_t cy = r >> p_.chromaShiftY; cy != termsRow_) {
      const T* cb = reinterpret_cast<const T*>(p_.cb.data.data()) + cy * p_.cb.width;
      const T* cr = reinterpret_cast<const T*>(p_.cr.data.data()) + cy * p_.cb.width;
      for (int64_t c = 0; c < p_.cb.width; ++c) terms_[static_cast<size_t>(c)] = conv_.chroma(cb[c], cr[c]);
      termsRow_ = cy;
    }
    for (int64_t x = 0; x < p_.y.width; ++x)
      put(x, conv_.luma(yr[x]), terms_[static_cast<size_t>(x >> p_.chromaShiftX)]);
  }

 private:
  static constexpr YCbCrToRGB::Chroma kGrey{0, 0, 0};
  const Planes& p_;
  const YCbCrToRGB& conv_;
  std::vector<YCbCrToRGB::Chroma> terms_;
  int64_t termsRow_ = -1;
};

template <typename T>
void toSamples(const YCbCrToRGB& conv, double top, Image& out) {
  RowWalker<T> walk(out.planes, conv);
  const size_t n = out.samples.format.channels;
  const bool grey = n < 3;
  for (int64_t r = 0; r < out.height; ++r) {
    uint8_t* row = out.samples.data.data() + static_cast<size_t>(r * out.width) * n * 2;
    walk.row(r, [row, n, grey, top](int64_t x, double y, const YCbCrToRGB::Chroma& c) {
      const uint16_t v[3] = {YCbCrToRGB::clamp(y + c.r, top), YCbCrToRGB::clamp(y + c.g, top),
                             YCbCrToRGB::clamp(y + c.b, top)};
      // Grey formats take only R's two bytes; the rest of the pixel, alpha included, is left as it
      // was.
      std::memcpy(row + static_cast<size_t>(x) * n * 2, v, grey ? 2 : 6);
    });
  }
}

}  // namespace

void planesToRaster(YCbCrMatrix matrix, bool fullRange, Image& out) {
  YCbCrToRGB(matrix, out.planes.bits, fullRange).convert(out.planes, out);
}

void planesToSamples(YCbCrMatrix matrix, bool fullRange, Image& out) {
  // The samples' largest value: 10 bits gives 1023.
  const uint16_t top = static_cast<uint16_t>((1u << out.samples.format.bits) - 1);
  const YCbCrToRGB conv(matrix, out.planes.bits, fullRange, top);
  if (out.planes.bits > 8)
    toSamples<uint16_t>(conv, top, out);
  else
    toSamples<uint8_t>(conv, top, out);
}

}  // namespace glimm
