#pragma once
// Timing for the benchmarks that print their own tables.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// The median of `runs` timings of fn, in milliseconds.
inline double medianMs(int runs, const std::function<void()>& fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}
