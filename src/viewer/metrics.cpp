#include "viewer/metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/bands.h"
#include "viewer/kernels.h"
#include "viewer/render_fast.h"
#include "viewer/ssim.h"

namespace glimm {

namespace {

constexpr int64_t kBandRows = 64;  // the fewest rows worth a thread
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a band of rows found.
struct Tally {
  double sse[4] = {};  // per channel of compareRow's four
  uint64_t planeSse[3] = {};
  double maxDiff = 0;
  int64_t maxX = -1, maxY = -1;
  int64_t differing = 0;
  double ssimSum = 0;
  int64_t windows = 0;

  void maxAt(double d, int64_t x, int64_t y) {
    if (d > maxDiff) maxDiff = d, maxX = x, maxY = y;
  }
};

// Luma as a weighted sum of R, G and B in whole numbers, so that it is exact
// for integer samples: Y' times `scale`. Grey is its own luma.
struct LumaWeights {
  int w[3];
  double scale;
};

LumaWeights lumaWeights(const ComparePlan& p, bool bt709) {
  if (p.format.channels < 3) return {{1, 0, 0}, 1};
  if (bt709) return {{2126, 7152, 722}, 10000};
  return {{299, 587, 114}, 1000};
}

// compareRow's indices of 1 to 4 compared channels (comparedChannels' lists).
constexpr int kChannels[5][4] = {{}, {0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};

// Two 8-bit rasters of one kind (both grey or both colour) hold the plan's
// channel c in byte c of each pixel; a missing alpha is or-ed to 255 (fill).
// What a run of their pixels adds up to: sums of squares per compared
// channel, exact in 32 bits for up to kRun pixels.
constexpr int64_t kRun = 65536;

struct RasterRun {
  uint32_t sse[4];
  int most;  // the largest |difference|
  int64_t differing;
};

template <int N, bool Luma>
GLIMM_KERNEL RasterRun rasterRun(const uint8_t* __restrict a, const uint8_t* __restrict b, int fillA, int fillB,
                                 int64_t n, const int* w, double* __restrict la, double* __restrict lb) {
  uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int most = 0;
  int64_t differing = 0;
  const int w0 = w[0], w1 = w[1], w2 = w[2];
  for (int64_t x = 0; x < n; ++x) {
    const uint8_t* p = a + 4 * x;
    const uint8_t* q = b + 4 * x;
    uint32_t sq[4] = {};
    int m = 0;
    for (int k = 0; k < N; ++k) {
      const int c = kChannels[N][k];
      const int d = (p[c] | (c == 3 ? fillA : 0)) - (q[c] | (c == 3 ? fillB : 0));
      sq[k] = static_cast<uint32_t>(d * d);
      m = std::max(m, d < 0 ? -d : d);
    }
    s0 += sq[0], s1 += sq[1], s2 += sq[2], s3 += sq[3];
    differing += m != 0;
    most = std::max(most, m);
    if constexpr (Luma) {
      la[x] = w0 * p[0] + w1 * p[1] + w2 * p[2];
      lb[x] = w0 * q[0] + w1 * q[1] + w2 * q[2];
    }
  }
  return {{s0, s1, s2, s3}, most, differing};
}

using RasterKernel = RasterRun (*)(const uint8_t*, const uint8_t*, int, int, int64_t, const int*, double*, double*);

template <int N, bool Luma>
RasterRun rasterRunPortable(const uint8_t* a, const uint8_t* b, int fillA, int fillB, int64_t n, const int* w,
                            double* la, double* lb) {
  return rasterRun<N, Luma>(a, b, fillA, fillB, n, w, la, lb);
}

template <int N, bool Luma>
__attribute__((target("avx2"))) RasterRun rasterRunAvx2(const uint8_t* a, const uint8_t* b, int fillA, int fillB,
                                                        int64_t n, const int* w, double* la, double* lb) {
  return rasterRun<N, Luma>(a, b, fillA, fillB, n, w, la, lb);
}

template <bool Luma>
RasterKernel rasterKernel(int channels, bool avx2) {
  switch (channels) {
    case 1: return avx2 ? rasterRunAvx2<1, Luma> : rasterRunPortable<1, Luma>;
    case 2: return avx2 ? rasterRunAvx2<2, Luma> : rasterRunPortable<2, Luma>;
    case 3: return avx2 ? rasterRunAvx2<3, Luma> : rasterRunPortable<3, Luma>;
    default: return avx2 ? rasterRunAvx2<4, Luma> : rasterRunPortable<4, Luma>;
  }
}

// The two images' rows in the plan's units: straight from the rasters when
// both are 8-bit of one kind, else through compareRow.
class RowPair {
 public:
  RowPair(const Image& cur, const Image& ref, const ComparePlan& p, bool bt709)
      : cur_(cur), ref_(ref), plan_(p), list_(comparedChannels(p)), luma_(lumaWeights(p, bt709)) {
    const SampleFormat& fa = cur.samples.format;
    const SampleFormat& fb = ref.samples.format;
    raster_ = fa.bits == 8 && fb.bits == 8 && !cur.samples.stored() && !ref.samples.stored() &&
              (fa.channels >= 3) == (fb.channels >= 3);
    if (raster_) {
      fillA_ = fa.hasAlpha() ? 0 : 255;
      fillB_ = fb.hasAlpha() ? 0 : 255;
      const bool avx2 = bestIsa() == Isa::avx2;
      plain_ = rasterKernel<false>(list_.count, avx2);
      withLuma_ = rasterKernel<true>(list_.count, avx2);
    } else {
      a_.resize(static_cast<size_t>(p.width) * 4), b_.resize(static_cast<size_t>(p.width) * 4);
    }
  }

  double lumaRange() const { return plan_.peak * luma_.scale; }

  // Adds row y's differences to t, and writes its luma to lumaA and lumaB
  // when given.
  void tally(int64_t y, Tally& t, double* lumaA, double* lumaB) {
    const int64_t n = plan_.width;
    if (raster_) {
      const uint8_t* a = cur_.row(y);
      const uint8_t* b = ref_.row(y);
      for (int64_t x0 = 0; x0 < n; x0 += kRun) {
        const int64_t len = std::min(kRun, n - x0);
        const RasterRun r =
            lumaA ? withLuma_(a + x0 * 4, b + x0 * 4, fillA_, fillB_, len, luma_.w, lumaA + x0, lumaB + x0)
                  : plain_(a + x0 * 4, b + x0 * 4, fillA_, fillB_, len, luma_.w, nullptr, nullptr);
        for (int k = 0; k < list_.count; ++k) t.sse[list_.index[k]] += r.sse[k];
        t.differing += r.differing;
        if (r.most > t.maxDiff) t.maxAt(r.most, firstReaching(y, x0, x0 + len, r.most), y);
      }
      return;
    }
    compareRow(cur_, plan_, y, 0, n, a_.data());
    compareRow(ref_, plan_, y, 0, n, b_.data());
    const bool grey = plan_.format.channels < 3;
    for (int64_t x = 0; x < n; ++x) {
      const double* pa = a_.data() + x * 4;
      const double* pb = b_.data() + x * 4;
      double most = 0;
      bool differs = false;
      for (int k = 0; k < list_.count; ++k) {
        const int c = list_.index[k];
        const double d = sampleDifference(pa[c], pb[c]);
        if (d == 0) continue;
        t.sse[c] += d * d;
        most = std::max(most, std::abs(d));
        differs = true;
      }
      t.differing += differs;
      t.maxAt(most, x, y);
      if (lumaA) {
        lumaA[x] = grey ? pa[0] : luma_.w[0] * pa[0] + luma_.w[1] * pa[1] + luma_.w[2] * pa[2];
        lumaB[x] = grey ? pb[0] : luma_.w[0] * pb[0] + luma_.w[1] * pb[1] + luma_.w[2] * pb[2];
      }
    }
  }

  // The first x in [x0, x1) of row y where any compared channel differs, or x1.
  int64_t firstDifference(int64_t y, int64_t x0, int64_t x1) {
    if (raster_) return firstReaching(y, x0, x1, 1);
    compareRow(cur_, plan_, y, x0, x1 - x0, a_.data());
    compareRow(ref_, plan_, y, x0, x1 - x0, b_.data());
    for (int64_t x = x0; x < x1; ++x)
      for (int k = 0; k < list_.count; ++k) {
        const size_t i = static_cast<size_t>(x - x0) * 4 + static_cast<size_t>(list_.index[k]);
        if (sampleDifference(a_[i], b_[i]) != 0) return x;
      }
    return x1;
  }

 private:
  // Rasters: the first x in [x0, x1) of row y where some compared channel
  // differs by `level` or more, or x1.
  int64_t firstReaching(int64_t y, int64_t x0, int64_t x1, int level) const {
    const uint8_t* a = cur_.row(y);
    const uint8_t* b = ref_.row(y);
    for (int64_t x = x0; x < x1; ++x)
      for (int k = 0; k < list_.count; ++k) {
        const int c = list_.index[k];
        const int fa = c == 3 ? fillA_ : 0, fb = c == 3 ? fillB_ : 0;
        if (std::abs((a[x * 4 + c] | fa) - (b[x * 4 + c] | fb)) >= level) return x;
      }
    return x1;
  }

  const Image& cur_;
  const Image& ref_;
  ComparePlan plan_;
  ChannelList list_;
  LumaWeights luma_;
  bool raster_;
  int fillA_ = 0, fillB_ = 0;
  RasterKernel plain_ = nullptr, withLuma_ = nullptr;
  std::vector<double> a_, b_;  // one row of each in the plan's units
};

// Rows [r0, r1) of one plane of each image: the sum of squared differences,
// and their samples fed to ssim (when given) from r0 to r1 + 6.
template <typename T>
uint64_t tallyPlane(const Plane& a, const Plane& b, int64_t r0, int64_t r1, SsimRows* ssim) {
  const size_t w = static_cast<size_t>(a.width);
  const int64_t end = ssim ? std::min(r1 + kWin - 1, a.height) : r1;
  uint64_t sse = 0;
  for (int64_t y = r0; y < end; ++y) {
    const T* pa = reinterpret_cast<const T*>(a.data.data()) + static_cast<size_t>(y) * w;
    const T* pb = reinterpret_cast<const T*>(b.data.data()) + static_cast<size_t>(y) * w;
    if (y < r1)
      for (size_t x = 0; x < w; ++x) {
        const int64_t d = int64_t{pa[x]} - int64_t{pb[x]};
        sse += static_cast<uint64_t>(d * d);
      }
    if (ssim) {
      std::copy(pa, pa + w, ssim->nextA());
      std::copy(pb, pb + w, ssim->nextB());
      ssim->push();
    }
  }
  return sse;
}

struct Job {
  const Image& cur;
  const Image& ref;
  const ComparePlan& plan;
  bool bt709;
  bool planes;  // alike planes: their errors, and SSIM on their Y
  bool ssim;
};

void tallyBand(const Job& job, int band, int bands, Tally& t) {
  const int64_t h = job.plan.height;
  const int64_t r0 = bandStart(h, band, bands), r1 = bandStart(h, band + 1, bands);
  RowPair rows(job.cur, job.ref, job.plan, job.bt709);
  // The SSIM windows whose top row is in the band read the 6 rows below it.
  const bool pixelLuma = job.ssim && !job.planes;
  if (pixelLuma) {
    SsimRows ssim(job.plan.width, rows.lumaRange());
    Tally below;
    for (int64_t y = r0; y < std::min(r1 + kWin - 1, h); ++y) {
      rows.tally(y, y < r1 ? t : below, ssim.nextA(), ssim.nextB());
      ssim.push();
    }
    t.ssimSum = ssim.sum, t.windows = ssim.windows;
  } else {
    for (int64_t y = r0; y < r1; ++y) rows.tally(y, t, nullptr, nullptr);
  }
  if (!job.planes) return;
  const Planes& pa = job.cur.planes;
  const Planes& pb = job.ref.planes;
  const Plane* a[3] = {&pa.y, &pa.cb, &pa.cr};
  const Plane* b[3] = {&pb.y, &pb.cb, &pb.cr};
  for (int i = 0; i < (pa.monochrome ? 1 : 3); ++i) {
    const int64_t h0 = bandStart(a[i]->height, band, bands), h1 = bandStart(a[i]->height, band + 1, bands);
    std::optional<SsimRows> ssim;
    if (i == 0 && job.ssim) ssim.emplace(a[0]->width, std::ldexp(1.0, pa.bits) - 1);
    SsimRows* s = ssim ? &*ssim : nullptr;
    t.planeSse[i] =
        pa.bits > 8 ? tallyPlane<uint16_t>(*a[i], *b[i], h0, h1, s) : tallyPlane<uint8_t>(*a[i], *b[i], h0, h1, s);
    if (ssim) t.ssimSum = ssim->sum, t.windows = ssim->windows;
  }
}

double psnr(double mse, double peak) { return mse == 0 ? kInf : 10 * std::log10(peak * peak / mse); }

}  // namespace

Metrics compareImages(const Image& cur, const Image& ref, bool bt709) {
  Metrics m;
  m.plan = planComparison(cur, ref);
  const ComparePlan& p = m.plan;
  if (p.width <= 0 || p.height <= 0) return m;
  const bool planes = alikePlanes(cur.planes, ref.planes);
  const int64_t lumaW = planes ? cur.planes.y.width : p.width;
  const int64_t lumaH = planes ? cur.planes.y.height : p.height;
  const Job job{cur, ref, p, bt709, planes, lumaW >= kWin && lumaH >= kWin};

  const int64_t rows = std::max(p.height, planes ? cur.planes.y.height : 0);
  const int bands = bandCount(rows, kBandRows);
  std::vector<Tally> tallies(static_cast<size_t>(bands));
  runBands(bands, [&](int i) { tallyBand(job, i, bands, tallies[static_cast<size_t>(i)]); });

  Tally all;
  for (const Tally& t : tallies) {
    for (int c = 0; c < 4; ++c) all.sse[c] += t.sse[c];
    for (int c = 0; c < 3; ++c) all.planeSse[c] += t.planeSse[c];
    all.maxAt(t.maxDiff, t.maxX, t.maxY);  // bands in scan order: the first keeps a tie
    all.differing += t.differing;
    all.ssimSum += t.ssimSum;
    all.windows += t.windows;
  }

  const ChannelList list = comparedChannels(p);
  static const char* const rgba[4] = {"R", "G", "B", "A"};
  const double pixels = static_cast<double>(p.width) * static_cast<double>(p.height);
  double mseSum = 0;
  for (int k = 0; k < list.count; ++k) {
    const int c = list.index[k];
    const double mse = all.sse[c] / pixels;
    m.channels.push_back({p.format.channels < 3 && c == 0 ? "Y" : rgba[c], mse, psnr(mse, p.peak)});
    mseSum += mse;
  }
  m.psnr = psnr(mseSum / list.count, p.peak);

  if (planes) {
    const double peak = std::ldexp(1.0, cur.planes.bits) - 1;
    const Plane* sizes[3] = {&cur.planes.y, &cur.planes.cb, &cur.planes.cr};
    static const char* const names[3] = {"Y", "Cb", "Cr"};
    double sse = 0, samples = 0;
    for (int i = 0; i < (cur.planes.monochrome ? 1 : 3); ++i) {
      const double n = static_cast<double>(sizes[i]->width) * static_cast<double>(sizes[i]->height);
      const double mse = static_cast<double>(all.planeSse[i]) / n;
      m.planes.push_back({names[i], mse, psnr(mse, peak)});
      sse += static_cast<double>(all.planeSse[i]);
      samples += n;
    }
    m.planesPsnr = psnr(sse / samples, peak);
  }

  m.maxDiff = all.maxDiff;
  m.maxX = all.maxX;
  m.maxY = all.maxY;
  m.differing = all.differing;
  if (job.ssim) m.ssim = all.ssimSum / static_cast<double>(all.windows);
  return m;
}

std::optional<std::pair<int64_t, int64_t>> nextDifference(const Image& cur, const Image& ref, int64_t x, int64_t y) {
  const ComparePlan p = planComparison(cur, ref);
  const int64_t w = p.width, h = p.height;
  if (w <= 0 || h <= 0) return std::nullopt;
  int64_t sx = 0, sy = 0;
  if (x >= 0 && y >= 0 && x < w && y < h) {
    sx = x + 1, sy = y;
    if (sx == w) sx = 0, sy = (y + 1) % h;
  }
  RowPair rows(cur, ref, p, false);
  // Row sy from sx on, every other row in turn, then row sy before sx.
  for (int64_t i = 0; i <= h; ++i) {
    const int64_t row = (sy + i) % h;
    const int64_t x0 = i == 0 ? sx : 0, x1 = i == h ? sx : w;
    const int64_t hit = x0 < x1 ? rows.firstDifference(row, x0, x1) : x1;
    if (hit < x1) return std::make_pair(hit, row);
  }
  return std::nullopt;
}

}  // namespace glimm
