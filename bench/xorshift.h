#pragma once
// The benchmarks' noise: Marsaglia's xorshift64, the same values every run.
#include <cstdint>

inline uint64_t xorshift(uint64_t& s) {
  s ^= s << 13, s ^= s >> 7, s ^= s << 17;
  return s;
}
