#include "viewer/render_fast.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace glimm {

Isa bestIsa() {
  static const Isa isa = __builtin_cpu_supports("avx2") ? Isa::avx2 : Isa::portable;
  return isa;
}

namespace {

void fillBackground(const FramePlan& p, tk::Bitmap& out) {
  const auto W = static_cast<size_t>(out.w);
  std::vector<uint8_t> bgRow(W * 4);
  for (size_t x = 0; x < W; ++x) std::memcpy(&bgRow[x * 4], bg, 4);
  const bool empty = p.drawW <= 0 || p.drawH <= 0;
  for (int64_t y = 0; y < out.h; ++y) {
    uint8_t* row = out.pix.get() + static_cast<size_t>(y) * W * 4;
    if (empty || y < p.startOY || y >= p.startOY + p.drawH) {
      std::memcpy(row, bgRow.data(), W * 4);
      continue;
    }
    // Only the margins beside the span; the span itself is drawn over.
    const auto left = static_cast<size_t>(p.startOX);
    const auto right = static_cast<size_t>(p.startOX + p.drawW);
    std::memcpy(row, bgRow.data(), left * 4);
    std::memcpy(row + right * 4, bgRow.data(), (W - right) * 4);
  }
}

void drawNearest(const Image& src, const FramePlan& p, tk::Bitmap& out) {
  std::vector<int64_t> col(static_cast<size_t>(p.drawW));  // byte offset of each column's source pixel
  for (int64_t dx = 0; dx < p.drawW; ++dx) {
    auto sx = static_cast<int64_t>(static_cast<double>(p.startOX + dx - p.ox) / p.zoom);
    if (sx >= src.width) sx = src.width - 1;
    col[static_cast<size_t>(dx)] = sx * 4;
  }
  const auto rowBytes = static_cast<size_t>(p.drawW) * 4;
  int64_t prevSy = -1;
  const uint8_t* prev = nullptr;
  for (int64_t dy = 0; dy < p.drawH; ++dy) {
    const int64_t py = p.startOY + dy;
    auto sy = static_cast<int64_t>(static_cast<double>(py - p.oy) / p.zoom);
    if (sy >= src.height) sy = src.height - 1;
    uint8_t* d = out.pix.get() + (py * out.w + p.startOX) * 4;
    const uint8_t* s = src.row(sy);
    if (sy == prevSy) {
      std::memcpy(d, prev, rowBytes);  // magnified: rows repeat
    } else if (p.zoom == 1) {
      std::memcpy(d, s + col[0], rowBytes);
    } else {
      for (size_t dx = 0; dx < static_cast<size_t>(p.drawW); ++dx) std::memcpy(d + dx * 4, s + col[dx], 4);
    }
    prevSy = sy;
    prev = d;
  }
}

// Horizontal blend of one source row for every drawn column: four doubles
// (R, G, B, A) per column, top = c00 + (c10 - c00) * fx.
void hblendPortable(const uint8_t* s, const int64_t* x0, const int64_t* x1, const double* fx, double* h, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* a = s + x0[i];
    const uint8_t* b = s + x1[i];
    for (int c = 0; c < 4; ++c) {
      const double ca = a[c], cb = b[c];
      h[i * 4 + c] = ca + (cb - ca) * fx[i];
    }
  }
}

// Vertical blend of two horizontally blended rows, truncated to 8 bits:
// top + (bot - top) * fy.
void vblendPortable(const double* t, const double* b, double fy, uint8_t* d, size_t n) {
  for (size_t i = 0; i < n * 4; ++i) d[i] = static_cast<uint8_t>(t[i] + (b[i] - t[i]) * fy);
}

__attribute__((target("avx2"))) void hblendAvx2(const uint8_t* s, const int64_t* x0, const int64_t* x1,
                                                const double* fx, double* h, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int32_t a, b;
    std::memcpy(&a, s + x0[i], 4);
    std::memcpy(&b, s + x1[i], 4);
    const __m256d ca = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(a)));
    const __m256d cb = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(b)));
    const __m256d f = _mm256_broadcast_sd(fx + i);
    _mm256_storeu_pd(h + i * 4, _mm256_add_pd(ca, _mm256_mul_pd(_mm256_sub_pd(cb, ca), f)));
  }
}

__attribute__((target("avx2"))) void vblendAvx2(const double* t, const double* b, double fy, uint8_t* d, size_t n) {
  const __m256d f = _mm256_set1_pd(fy);
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m256d t0 = _mm256_loadu_pd(t + i * 4), t1 = _mm256_loadu_pd(t + i * 4 + 4);
    const __m256d b0 = _mm256_loadu_pd(b + i * 4), b1 = _mm256_loadu_pd(b + i * 4 + 4);
    const __m256d r0 = _mm256_add_pd(t0, _mm256_mul_pd(_mm256_sub_pd(b0, t0), f));
    const __m256d r1 = _mm256_add_pd(t1, _mm256_mul_pd(_mm256_sub_pd(b1, t1), f));
    // Truncate toward zero; the values lie in 0..255, so the packs do not saturate.
    const __m128i w = _mm_packs_epi32(_mm256_cvttpd_epi32(r0), _mm256_cvttpd_epi32(r1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i * 4), _mm_packus_epi16(w, w));
  }
  if (i < n) vblendPortable(t + i * 4, b + i * 4, fy, d + i * 4, n - i);
}

// Horizontally blended source rows, kept while consecutive frame rows use
// them: magnified, many frame rows share a pair; at 1x each row is the next
// one's top.
class BlendedRows {
 public:
  explicit BlendedRows(size_t n) : n_(n), buf_(n * 4 * 2) {}

  // The blended row y; `keep` names a row that must stay cached.
  template <typename Blend>
  const double* get(int64_t y, int64_t keep, Blend&& blend) {
    for (int k = 0; k < 2; ++k)
      if (row_[k] == y) return slot(k);
    const int k = row_[0] == keep ? 1 : 0;
    row_[k] = y;
    blend(y, slot(k));
    return slot(k);
  }

 private:
  double* slot(int k) { return buf_.data() + static_cast<size_t>(k) * n_ * 4; }
  size_t n_;
  std::vector<double> buf_;
  int64_t row_[2] = {-1, -1};
};

void drawBilinear(const Image& src, const FramePlan& p, tk::Bitmap& out, Isa isa) {
  const auto n = static_cast<size_t>(p.drawW);
  std::vector<int64_t> x0(n), x1(n);
  std::vector<double> fx(n);
  for (size_t dx = 0; dx < n; ++dx) {
    const int64_t px = p.startOX + static_cast<int64_t>(dx);
    const double srcX = (static_cast<double>(px - p.ox) + 0.5) / p.zoom - 0.5;
    const auto X = static_cast<int64_t>(std::floor(srcX));
    const int64_t c0 = clampInt(X, 0, src.width - 1);
    x0[dx] = c0 * 4;
    x1[dx] = clampInt(X + 1, 0, src.width - 1) * 4;
    fx[dx] = srcX - static_cast<double>(c0);
  }
  const bool avx2 = isa == Isa::avx2;
  BlendedRows rows(n);
  auto blend = [&](int64_t y, double* h) {
    if (avx2) {
      hblendAvx2(src.row(y), x0.data(), x1.data(), fx.data(), h, n);
    } else {
      hblendPortable(src.row(y), x0.data(), x1.data(), fx.data(), h, n);
    }
  };
  for (int64_t dy = 0; dy < p.drawH; ++dy) {
    const int64_t py = p.startOY + dy;
    const double srcY = (static_cast<double>(py - p.oy) + 0.5) / p.zoom - 0.5;
    const auto Y = static_cast<int64_t>(std::floor(srcY));
    const int64_t y0 = clampInt(Y, 0, src.height - 1);
    const int64_t y1 = clampInt(Y + 1, 0, src.height - 1);
    const double fy = srcY - static_cast<double>(y0);
    const double* top = rows.get(y0, y1, blend);
    const double* bot = rows.get(y1, y0, blend);
    uint8_t* d = out.pix.get() + (py * out.w + p.startOX) * 4;
    if (avx2) {
      vblendAvx2(top, bot, fy, d, n);
    } else {
      vblendPortable(top, bot, fy, d, n);
    }
  }
}

}  // namespace

void drawFrame(const Image& src, const FramePlan& p, bool smooth, tk::Bitmap& out, Isa isa) {
  if (out.w <= 0 || out.h <= 0) return;
  fillBackground(p, out);
  if (p.drawW <= 0 || p.drawH <= 0) return;
  if (smooth) {
    drawBilinear(src, p, out, isa);
  } else {
    drawNearest(src, p, out);
  }
}

}  // namespace glimm
