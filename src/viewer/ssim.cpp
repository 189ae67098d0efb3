#include "viewer/ssim.h"

#include "viewer/kernels.h"
#include "viewer/render_fast.h"

namespace glimm {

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

namespace {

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

}  // namespace

SsimRows::SsimRows(int64_t width, double range)
    : w_(static_cast<size_t>(width)),
      c1_(0.01 * range * 0.01 * range * 49 * 49),  // in windowsRow's units: times 49^2
      c2_(0.03 * range * 0.03 * range * 49 * 48),  // and 49 * 48
      ring_(16 * w_),
      cols_(5 * w_),
      out_(6 * w_),
      step_(bestIsa() == Isa::avx2 ? ssimStepAvx2 : ssimStepPortable) {}

void SsimRows::push() {
  const double* old = rows_ >= kWin ? ring_.data() + slot(rows_ - kWin) : nullptr;
  const bool windows = rows_ + 1 >= kWin;
  sum += step_({w_, nextA(), nextB(), old, old ? old + 8 * w_ : nullptr, cols_.data(), windows, c1_, c2_, out_.data()});
  if (windows) this->windows += static_cast<int64_t>(w_ - kWin + 1);
  ++rows_;
}

}  // namespace glimm
