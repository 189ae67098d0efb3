#include "viewer/render_fast.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace glimm {

void fillBackground(const FramePlan& p, Image& out) {
  const auto W = static_cast<size_t>(out.width);
  std::vector<uint8_t> bgRow(W * 4);
  for (size_t x = 0; x < W; ++x) std::memcpy(&bgRow[x * 4], bg, 4);
  const bool empty = p.drawW <= 0 || p.drawH <= 0;
  for (int64_t y = 0; y < out.height; ++y) {
    uint8_t* row = out.pixels.data() + static_cast<size_t>(y) * W * 4;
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

namespace {

void drawNearest(const Image& src, const FramePlan& p, Image& out) {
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
    uint8_t* d = out.pixels.data() + (py * out.width + p.startOX) * 4;
    const uint8_t* s = src.row(sy);
    if (sy == prevSy) {
      std::memcpy(d, prev, rowBytes);  // magnified: rows repeat
    } else if (p.zoom == 1) {
      std::memcpy(d, s + col[0], rowBytes);
    } else {
      // A source row not used before: fetch the next frame row's early.
      const int64_t nextSy =
          std::min(static_cast<int64_t>(static_cast<double>(py + 1 - p.oy) / p.zoom), src.height - 1);
      const uint8_t* ahead = src.row(nextSy);
      for (size_t dx = 0; dx < static_cast<size_t>(p.drawW); ++dx) {
        __builtin_prefetch(ahead + col[dx]);
        std::memcpy(d + dx * 4, s + col[dx], 4);
      }
    }
    prevSy = sy;
    prev = d;
  }
}

// Horizontal blend of one source row for every drawn column: four doubles
// (R, G, B, A) per column, top = c00 + (c10 - c00) * fx.
// `ahead` is a source row that the next frame row needs and that is not
// blended yet (or null): fetched early so its loads do not stall.
void hblendPortable(const uint8_t* s, const uint8_t* ahead, const int64_t* x0, const int64_t* x1, const double* fx,
                    double* h, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (ahead) __builtin_prefetch(ahead + x0[i]);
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

__attribute__((target("avx2"))) void hblendAvx2(const uint8_t* s, const uint8_t* ahead, const int64_t* x0,
                                                const int64_t* x1, const double* fx, double* h, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (ahead) __builtin_prefetch(ahead + x0[i]);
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

// Both blends at once for rows that share no source row with their
// neighbours (minified): r0 and r1 are the source rows y0 and y1, ahead0 and
// ahead1 the next frame row's, fetched early.
void fusedPortable(const uint8_t* r0, const uint8_t* r1, const uint8_t* ahead0, const uint8_t* ahead1,
                   const int64_t* x0, const int64_t* x1, const double* fx, double fy, uint8_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    __builtin_prefetch(ahead0 + x0[i]);
    __builtin_prefetch(ahead1 + x0[i]);
    for (int c = 0; c < 4; ++c) {
      const double c00 = r0[x0[i] + c], c10 = r0[x1[i] + c], c01 = r1[x0[i] + c], c11 = r1[x1[i] + c];
      const double top = c00 + (c10 - c00) * fx[i];
      const double bot = c01 + (c11 - c01) * fx[i];
      d[i * 4 + c] = static_cast<uint8_t>(top + (bot - top) * fy);
    }
  }
}

__attribute__((target("avx2"))) inline __m256d loadPixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}

__attribute__((target("avx2"))) inline __m128i blendPixel(const uint8_t* r0, const uint8_t* r1, int64_t x0, int64_t x1,
                                                          __m256d fx, __m256d fy) {
  const __m256d c00 = loadPixel(r0 + x0), c10 = loadPixel(r0 + x1);
  const __m256d c01 = loadPixel(r1 + x0), c11 = loadPixel(r1 + x1);
  const __m256d top = _mm256_add_pd(c00, _mm256_mul_pd(_mm256_sub_pd(c10, c00), fx));
  const __m256d bot = _mm256_add_pd(c01, _mm256_mul_pd(_mm256_sub_pd(c11, c01), fx));
  return _mm256_cvttpd_epi32(_mm256_add_pd(top, _mm256_mul_pd(_mm256_sub_pd(bot, top), fy)));
}

__attribute__((target("avx2"))) void fusedAvx2(const uint8_t* r0, const uint8_t* r1, const uint8_t* ahead0,
                                               const uint8_t* ahead1, const int64_t* x0, const int64_t* x1,
                                               const double* fx, double fy, uint8_t* d, size_t n) {
  const __m256d f = _mm256_set1_pd(fy);
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    __builtin_prefetch(ahead0 + x0[i]);
    __builtin_prefetch(ahead1 + x0[i]);
    const __m128i a = blendPixel(r0, r1, x0[i], x1[i], _mm256_broadcast_sd(fx + i), f);
    const __m128i b = blendPixel(r0, r1, x0[i + 1], x1[i + 1], _mm256_broadcast_sd(fx + i + 1), f);
    const __m128i w = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i * 4), _mm_packus_epi16(w, w));
  }
  if (i < n) fusedPortable(r0, r1, ahead0, ahead1, x0 + i, x1 + i, fx + i, fy, d + i * 4, n - i);
}

// Horizontally blended source rows, kept while consecutive frame rows use
// them: magnified, runs of frame rows share a pair, so each source row is
// blended once per frame.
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

void drawBilinear(const Image& src, const FramePlan& p, Image& out, Isa isa) {
  // Per column: byte offsets of the two source columns and the weight.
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
  // Per row: the two source rows and the weight.
  struct SourceRows {
    int64_t y0, y1;
    double fy;
  };
  auto rowsFor = [&](int64_t dy) -> SourceRows {
    const double srcY = (static_cast<double>(p.startOY + dy - p.oy) + 0.5) / p.zoom - 0.5;
    const auto Y = static_cast<int64_t>(std::floor(srcY));
    const int64_t y0 = clampInt(Y, 0, src.height - 1);
    return {y0, clampInt(Y + 1, 0, src.height - 1), srcY - static_cast<double>(y0)};
  };
  const bool avx2 = isa == Isa::avx2;
  auto dest = [&](int64_t dy) { return out.pixels.data() + ((p.startOY + dy) * out.width + p.startOX) * 4; };

  if (p.zoom < 1) {
    for (int64_t dy = 0; dy < p.drawH; ++dy) {
      const SourceRows cur = rowsFor(dy);
      const SourceRows next = dy + 1 < p.drawH ? rowsFor(dy + 1) : cur;
      (avx2 ? fusedAvx2 : fusedPortable)(src.row(cur.y0), src.row(cur.y1), src.row(next.y0), src.row(next.y1),
                                         x0.data(), x1.data(), fx.data(), cur.fy, dest(dy), n);
    }
    return;
  }

  BlendedRows rows(n);
  const uint8_t* ahead = nullptr;
  auto blend = [&](int64_t y, double* h) {
    (avx2 ? hblendAvx2 : hblendPortable)(src.row(y), ahead, x0.data(), x1.data(), fx.data(), h, n);
  };
  SourceRows cur = rowsFor(0);
  for (int64_t dy = 0; dy < p.drawH; ++dy) {
    const SourceRows next = dy + 1 < p.drawH ? rowsFor(dy + 1) : cur;
    auto fresh = [&](int64_t y) { return y == cur.y0 || y == cur.y1 ? nullptr : src.row(y); };
    ahead = fresh(next.y0);
    const double* top = rows.get(cur.y0, cur.y1, blend);
    ahead = fresh(next.y1);
    const double* bot = rows.get(cur.y1, cur.y0, blend);
    (avx2 ? vblendAvx2 : vblendPortable)(top, bot, cur.fy, dest(dy), n);
    cur = next;
  }
}

}  // namespace

void drawFrame(const Image& src, const FramePlan& p, bool smooth, Image& out, Isa isa) {
  if (out.width <= 0 || out.height <= 0) return;
  fillBackground(p, out);
  if (p.drawW <= 0 || p.drawH <= 0) return;
  // At 1x every bilinear sample falls on a pixel centre with zero weights,
  // which gives that pixel exactly: the nearest path's frame.
  if (smooth && p.zoom != 1) {
    drawBilinear(src, p, out, isa);
  } else {
    drawNearest(src, p, out);
  }
}

}  // namespace glimm
