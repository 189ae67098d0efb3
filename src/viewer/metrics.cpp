#include "viewer/metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "viewer/render_fast.h"
#include "viewer/sample_text.h"

namespace glimm {

namespace {

constexpr int64_t kWin = 7;        // SSIM's window side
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

// The hot loops are written once, inlined into a portable and an AVX2 copy
// of each kernel: the same double operations in the same order (no fused
// multiply-add), so either gives the same bits.
#define GLIMM_KERNEL inline __attribute__((always_inline))

// The running sums of each column's last 7 rows of luma a and b: a, b, a^2,
// b^2 and ab, each w long, less the row leaving (oa, ob) when there is one.
// Parameters marked distinct, so that the loops vectorise.
GLIMM_KERNEL void addRow(size_t w, const double* __restrict a, const double* __restrict b, double* __restrict sa,
                         double* __restrict sb, double* __restrict saa, double* __restrict sbb,
                         double* __restrict sab) {
  for (size_t x = 0; x < w; ++x) {
    sa[x] += a[x];
    sb[x] += b[x];
    saa[x] += a[x] * a[x];
    sbb[x] += b[x] * b[x];
    sab[x] += a[x] * b[x];
  }
}

GLIMM_KERNEL void replaceRow(size_t w, const double* __restrict a, const double* __restrict b,
                             const double* __restrict oa, const double* __restrict ob, double* __restrict sa,
                             double* __restrict sb, double* __restrict saa, double* __restrict sbb,
                             double* __restrict sab) {
  for (size_t x = 0; x < w; ++x) {
    sa[x] += a[x] - oa[x];
    sb[x] += b[x] - ob[x];
    saa[x] += a[x] * a[x] - oa[x] * oa[x];
    sbb[x] += b[x] * b[x] - ob[x] * ob[x];
    sab[x] += a[x] * b[x] - oa[x] * ob[x];
  }
}

// The sums over 7 columns starting at each of t's n.
GLIMM_KERNEL void sum7(size_t n, const double* __restrict c, double* __restrict t) {
  for (size_t x = 0; x < n; ++x) t[x] = c[x] + c[x + 1] + c[x + 2] + c[x + 3] + c[x + 4] + c[x + 5] + c[x + 6];
}

// The SSIM of n windows from their sums: scikit-image's formula from the
// means and sample (co)variances of the 49 pixels, (2 ux uy + C1) (2 vxy +
// C2) / ((ux^2 + uy^2 + C1) (vx + vy + C2)), with ux = ta / 49, vx = (taa -
// ta ux) / 48 and so on put in and multiplied out, to divide once.
GLIMM_KERNEL void windowSsim(size_t n, const double* __restrict ta, const double* __restrict tb,
                             const double* __restrict taa, const double* __restrict tbb, const double* __restrict tab,
                             double c1, double c2, double* __restrict out) {
  for (size_t x = 0; x < n; ++x) {
    const double ab = ta[x] * tb[x], squares = ta[x] * ta[x] + tb[x] * tb[x];
    out[x] = (2 * ab + c1) * (2 * (49 * tab[x] - ab) + c2) / ((squares + c1) * (49 * (taa[x] + tbb[x]) - squares + c2));
  }
}

// The sum of the SSIM of the n windows of a row from the column sums, with
// 6 n doubles of room in `out`. Loop by loop: one loop for it all keeps too
// much in registers and is slower.
GLIMM_KERNEL double windowsRow(size_t n, const double* sa, const double* sb, const double* saa, const double* sbb,
                               const double* sab, double c1, double c2, double* out) {
  double* t = out + n;
  sum7(n, sa, t);
  sum7(n, sb, t + n);
  sum7(n, saa, t + 2 * n);
  sum7(n, sbb, t + 3 * n);
  sum7(n, sab, t + 4 * n);
  windowSsim(n, t, t + n, t + 2 * n, t + 3 * n, t + 4 * n, c1, c2, out);
  double part[4] = {};
  size_t x = 0;
  for (; x + 4 <= n; x += 4)
    for (size_t k = 0; k < 4; ++k) part[k] += out[x + k];
  for (; x < n; ++x) part[0] += out[x];
  return (part[0] + part[1]) + (part[2] + part[3]);
}

// One row of SSIM's work: rows a and b into the column sums (oa and ob
// leaving, unless null), then, when `windows`, the sum of the SSIM of the
// windows whose last row they are.
struct SsimStep {
  size_t w;
  const double* a;
  const double* b;
  const double* oa;
  const double* ob;
  double* cols;  // the five sums, w each
  bool windows;
  double c1, c2;
  double* out;  // 6 w
};

GLIMM_KERNEL double ssimStep(const SsimStep& s) {
  const size_t w = s.w;
  double* c = s.cols;
  if (s.oa) {
    replaceRow(w, s.a, s.b, s.oa, s.ob, c, c + w, c + 2 * w, c + 3 * w, c + 4 * w);
  } else {
    addRow(w, s.a, s.b, c, c + w, c + 2 * w, c + 3 * w, c + 4 * w);
  }
  return s.windows ? windowsRow(w - kWin + 1, c, c + w, c + 2 * w, c + 3 * w, c + 4 * w, s.c1, s.c2, s.out) : 0;
}

double ssimStepPortable(const SsimStep& s) { return ssimStep(s); }
__attribute__((target("avx2"))) double ssimStepAvx2(const SsimStep& s) { return ssimStep(s); }

// SSIM over two luma images at least 7 wide, given a row at a time: each row
// goes into the running sums of its column's last 7 rows, so that no more
// than 8 rows are kept (27 doubles a column in all). Sums of integer luma
// stay exact.
class SsimRows {
 public:
  // range: the luma's peak, which scales the constants C1 and C2.
  SsimRows(int64_t width, double range)
      : w_(static_cast<size_t>(width)),
        c1_(0.01 * range * 0.01 * range * 49 * 49),  // in windowsRow's units: times 49^2
        c2_(0.03 * range * 0.03 * range * 49 * 48),  // and 49 * 48
        ring_(16 * w_),
        cols_(5 * w_),
        out_(6 * w_),
        step_(bestIsa() == Isa::avx2 ? ssimStepAvx2 : ssimStepPortable) {}

  // Where the next row of each image goes, before push().
  double* nextA() { return ring_.data() + slot(rows_); }
  double* nextB() { return ring_.data() + slot(rows_) + 8 * w_; }

  // Takes the row in, and once 7 are in, the windows whose last row it is.
  void push() {
    const double* old = rows_ >= kWin ? ring_.data() + slot(rows_ - kWin) : nullptr;
    const bool windows = rows_ + 1 >= kWin;
    sum +=
        step_({w_, nextA(), nextB(), old, old ? old + 8 * w_ : nullptr, cols_.data(), windows, c1_, c2_, out_.data()});
    if (windows) this->windows += static_cast<int64_t>(w_ - kWin + 1);
    ++rows_;
  }

  double sum = 0;
  int64_t windows = 0;

 private:
  size_t slot(int64_t row) const { return static_cast<size_t>(row % 8) * w_; }

  size_t w_;
  double c1_, c2_;
  std::vector<double> ring_;  // 8 rows of a, then 8 of b
  std::vector<double> cols_;  // per column: sums of a, b, a^2, b^2, ab
  std::vector<double> out_;   // windowsRow's room
  double (*step_)(const SsimStep&);
  int64_t rows_ = 0;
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

// Equal values (both NaN included) differ by nothing.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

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
        if (same(pa[c], pb[c])) continue;
        const double d = pa[c] - pb[c];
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
        if (!same(a_[i], b_[i])) return x;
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

bool alikePlanes(const Planes& a, const Planes& b) {
  auto sized = [](const Plane& p, const Plane& q) { return p.width == q.width && p.height == q.height; };
  return a.present() && b.present() && a.bits == b.bits && a.chromaShiftX == b.chromaShiftX &&
         a.chromaShiftY == b.chromaShiftY && a.monochrome == b.monochrome && sized(a.y, b.y) && sized(a.cb, b.cb) &&
         sized(a.cr, b.cr);
}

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

// Rows band * rows / bands up to the next band's first.
int64_t bandStart(int64_t rows, int band, int bands) { return rows * band / bands; }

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

std::string number(const char* format, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string psnrText(double v) { return std::isinf(v) ? "inf" : number("%.2f", v); }

// "R 48.13 G 47.90 B 49.20 all 48.40"; a lone channel without "all".
std::string errorsText(const std::vector<ChannelError>& errors, double all) {
  std::string s;
  for (const ChannelError& e : errors) s.append(e.name).append(" ").append(psnrText(e.psnr)).append(" ");
  if (errors.size() > 1) s.append("all ").append(psnrText(all)).append(" ");
  s.pop_back();
  return s;
}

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
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int bands = static_cast<int>(std::clamp<int64_t>(rows / kBandRows, 1, cores));
  std::vector<Tally> tallies(static_cast<size_t>(bands));
  {
    std::vector<std::jthread> threads;
    for (int i = 1; i < bands; ++i)
      threads.emplace_back([&, i] { tallyBand(job, i, bands, tallies[static_cast<size_t>(i)]); });
    tallyBand(job, 0, bands, tallies[0]);
  }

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

std::string metricsText(const Metrics& m) {
  const ComparePlan& p = m.plan;
  std::string s;
  if (p.sizesDiffer)
    s.append("common ").append(std::to_string(p.width)).append("x").append(std::to_string(p.height)).append(" area, ");
  if (p.formatsDiffer)
    s.append("as ").append(channelNames(p.format)).append(" ").append(depthLabel(p.format)).append(", ");
  const bool planesDiffer = !m.planes.empty() && !std::isinf(m.planesPsnr);
  if (m.differing == 0) {
    s.append("equal");
    if (planesDiffer) s.append(", Y'CbCr PSNR ").append(errorsText(m.planes, m.planesPsnr)).append(" dB");
    return s;
  }
  // One "PSNR ... dB" around both lists, to keep the line short.
  s.append("PSNR ").append(errorsText(m.channels, m.psnr));
  if (!m.planes.empty()) s.append(", Y'CbCr ").append(errorsText(m.planes, m.planesPsnr));
  s.append(" dB");
  const bool whole = std::floor(m.maxDiff) == m.maxDiff;
  s.append(", max diff ").append(whole ? number("%.0f", m.maxDiff) : floatText(static_cast<float>(m.maxDiff)));
  s.append(" at ").append(std::to_string(m.maxX)).append(",").append(std::to_string(m.maxY));
  const double share =
      100.0 * static_cast<double>(m.differing) / (static_cast<double>(p.width) * static_cast<double>(p.height));
  s.append(", ").append(std::to_string(m.differing)).append(m.differing == 1 ? " pixel differs (" : " pixels differ (");
  s.append(share < 0.01 ? "<0.01" : number("%.2f", share)).append("%)");
  if (m.ssim) s.append(", SSIM ").append(number("%.5f", *m.ssim));
  return s;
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
