#pragma once
// Hot loops are written once, inlined into a portable and an AVX2 copy of
// each kernel: the same double operations in the same order (no fused
// multiply-add), so either gives the same bits.
#define GLIMM_KERNEL inline __attribute__((always_inline))
