#pragma once
// How far a long piece of work has got: written by the thread doing it, read
// by another (the window shows it while an image decodes).
#include <atomic>

namespace glimm {

class Progress {
 public:
  // The fraction done, 0 to 1; values outside are clamped.
  void Set(double fraction) {
    fraction_.store(static_cast<float>(fraction < 0 ? 0 : fraction > 1 ? 1 : fraction), std::memory_order_relaxed);
  }
  double Get() const { return fraction_.load(std::memory_order_relaxed); }

 private:
  std::atomic<float> fraction_{0};
};

}  // namespace glimm
