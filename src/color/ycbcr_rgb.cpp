#include "color/ycbcr_rgb.h"

#include <immintrin.h>

#include "base/bands.h"

namespace glimm {

YCbCrToRGB::YCbCrToRGB(YCbCrMatrix matrix, uint8_t bits, bool fullRange, uint16_t top)
    : max_((1u << bits) - 1), y_(max_ + 1), crR_(max_ + 1), cbG_(max_ + 1), crG_(max_ + 1), cbB_(max_ + 1) {
  const bool bt709 = matrix == YCbCrMatrix::BT709, bt2020 = matrix == YCbCrMatrix::BT2020NCL;
  const double kr = bt709    ? 0.2126
                    : bt2020 ? 0.2627
                             : 0.299,
               kb = bt709    ? 0.0722
                    : bt2020 ? 0.0593
                             : 0.114,
               kg = 1 - kr - kb;
  // Limited range scales the 8-bit levels by 2^(bits - 8): 16..235 luma,
  // 16..240 chroma about 128.
  const double scale = bits >= 8 ? static_cast<double>(1u << (bits - 8)) : 1.0 / static_cast<double>(1u << (8 - bits));
  const double yBlack = fullRange ? 0 : 16 * scale, yRange = fullRange ? max_ : 219 * scale;
  const double cMid = fullRange ? static_cast<double>(1u << (bits - 1)) : 128 * scale,
               cRange = fullRange ? max_ : 224 * scale;
  const double out = top;
  for (uint32_t v = 0; v <= max_; ++v) {
    const double y = (v - yBlack) / yRange, c = (v - cMid) / cRange;
    y_[v] = out * y;
    crR_[v] = out * (2 * (1 - kr) * c);
    cbG_[v] = out * (-2 * kb * (1 - kb) / kg * c);
    crG_[v] = out * (-2 * kr * (1 - kr) / kg * c);
    cbB_[v] = out * (2 * (1 - kb) * c);
  }
}

namespace {

// One chroma row's terms, a chroma sample each, as three arrays for the
// vector kernel's loads.
struct RowTerms {
  std::vector<double> r, g, b;
  explicit RowTerms(size_t n) : r(n), g(n), b(n) {}
};

// Pixels [from, n) of a row: the per-pixel rule, column x taking chroma
// sample x >> shift.
template <typename T>
void pixelsPortable(const YCbCrToRGB& c, const T* y, const RowTerms* t, uint8_t shift, size_t from, size_t n,
                    uint8_t* px) {
  for (size_t x = from; x < n; ++x) {
    uint8_t* o = px + x * 4;
    const double l = c.luma(y[x]);
    if (t) {
      const size_t cx = x >> shift;
      YCbCrToRGB::pixel(l, {t->r[cx], t->g[cx], t->b[cx]}, o);
    } else {
      o[0] = o[1] = o[2] = YCbCrToRGB::clamp(l);
    }
    o[3] = 255;
  }
}

// clamp() on four values at once: the same operations in the same order.
__attribute__((target("avx2"))) inline __m128i clamp4(__m256d v) {
  const __m256d clamped = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255));
  return _mm256_cvttpd_epi32(_mm256_add_pd(clamped, _mm256_set1_pd(0.5)));
}

// Columns x to x + 3's chroma terms: their own, or two chroma samples' twice each.
__attribute__((target("avx2"))) inline __m256d terms4(const double* v, size_t x, uint8_t shift) {
  if (shift == 0) return _mm256_loadu_pd(v + x);
  return _mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(v + x / 2)), 0x50);
}

// Four pixels at a time; returns where the portable loop takes over. The
// luma terms are four loads from the table: a gather is slower on some
// processors, and arithmetic might not give the table's bits.
template <typename T>
__attribute__((target("avx2"))) size_t pixelsAvx2(const YCbCrToRGB& c, const T* y, const RowTerms* t, uint8_t shift,
                                                  size_t n, uint8_t* px) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m256d l = _mm256_set_pd(c.luma(y[x + 3]), c.luma(y[x + 2]), c.luma(y[x + 1]), c.luma(y[x]));
    __m128i r, g, b;
    if (t) {
      r = clamp4(_mm256_add_pd(l, terms4(t->r.data(), x, shift)));
      g = clamp4(_mm256_add_pd(l, terms4(t->g.data(), x, shift)));
      b = clamp4(_mm256_add_pd(l, terms4(t->b.data(), x, shift)));
    } else {
      r = g = b = clamp4(l);
    }
    const __m128i rgba =
        _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)), _mm_or_si128(_mm_slli_epi32(b, 16), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + x * 4), rgba);
  }
  return x;
}

template <typename T>
void convertRows(const YCbCrToRGB& c, const Planes& p, Image& out, int64_t y0, int64_t y1, Isa isa) {
  const auto w = static_cast<size_t>(out.width);
  const T* y = reinterpret_cast<const T*>(p.y.data.data());
  const T* cb = reinterpret_cast<const T*>(p.cb.data.data());
  const T* cr = reinterpret_cast<const T*>(p.cr.data.data());
  const auto cw = static_cast<size_t>(p.cb.width);
  RowTerms terms(p.monochrome ? 0 : cw);
  int64_t termsRow = -1;
  for (int64_t r = y0; r < y1; ++r) {
    if (const int64_t cy = r >> p.chromaShiftY; !p.monochrome && cy != termsRow) {
      const T* cbr = cb + cy * p.cb.width;
      const T* crr = cr + cy * p.cb.width;
      for (size_t cx = 0; cx < cw; ++cx) {
        const YCbCrToRGB::Chroma t = c.chroma(cbr[cx], crr[cx]);
        terms.r[cx] = t.r;
        terms.g[cx] = t.g;
        terms.b[cx] = t.b;
      }
      termsRow = cy;
    }
    const T* yr = y + r * out.width;
    const RowTerms* t = p.monochrome ? nullptr : &terms;
    const size_t done = isa == Isa::avx2 ? pixelsAvx2(c, yr, t, p.chromaShiftX, w, out.row(r)) : 0;
    pixelsPortable(c, yr, t, p.chromaShiftX, done, w, out.row(r));
  }
}

}  // namespace

void YCbCrToRGB::convert(const Planes& p, Image& out, Isa isa) const {
  // Bands of whole chroma rows, so no chroma row's terms are made twice.
  const int64_t step = int64_t{1} << p.chromaShiftY, groups = (out.height + step - 1) / step;
  const int bands = bandCount(groups, 64);
  runBands(bands, [&](int band) {
    const int64_t y0 = bandStart(groups, band, bands) * step;
    const int64_t y1 = std::min(bandStart(groups, band + 1, bands) * step, out.height);
    if (p.bits > 8)
      convertRows<uint16_t>(*this, p, out, y0, y1, isa);
    else
      convertRows<uint8_t>(*this, p, out, y0, y1, isa);
  });
}

}  // namespace glimm
