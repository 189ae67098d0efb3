#pragma once
// Which vector kernels the processor runs, for the pixel loops that have an
// AVX2 form beside their portable one (both give the same bits).
namespace glimm {

enum class Isa { portable, avx2 };

// The fastest kernels this processor runs.
Isa bestIsa();

}  // namespace glimm
