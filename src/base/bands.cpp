/*
 * Splits row work across the cores and runs each band on a thread.
 */
#include "base/bands.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace glimm {

int bandCount(int64_t rows, int64_t minRows) {
  const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp<int64_t>(rows / minRows, 1, cores));
}

void runBands(int bands, const std::function<void(int band)>& work) {
  // Each jthread joins when threads is destroyed, so runBands returns only after every band ends.
  std::vector<std::jthread> threads;
  for (int i = 1; i < bands; ++i) threads.emplace_back(work, i);
  work(0);
}

}  // namespace glimm
