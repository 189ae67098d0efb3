#pragma once
// SSIM as scikit-image's structural_similarity computes it with its
// defaults (7x7 uniform windows, sample covariances, K1 0.01, K2 0.03),
// over two luma images at least 7 wide given a row at a time: each row goes
// into the running sums of its column's last 7 rows, so that no more than 8
// rows are kept (27 doubles a column in all). Sums of integer luma stay exact.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace glimm {

// SSIM's window side.
inline constexpr int64_t kWin = 7;

struct SsimStep;

class SsimRows {
 public:
  // range: the luma's peak, which scales the constants C1 and C2.
  SsimRows(int64_t width, double range);

  // Where the next row of each image goes, before push().
  double* nextA() { return ring_.data() + slot(rows_); }
  double* nextB() { return ring_.data() + slot(rows_) + 8 * w_; }

  // Takes the row in, and once 7 are in, the windows whose last row it is.
  void push();

  double sum = 0;       // of the SSIM of the windows so far
  int64_t windows = 0;  // how many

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

}  // namespace glimm
