/*
 * Chooses AVX2 kernels once per process when the processor supports them.
 */
#include "base/isa.h"

namespace glimm {

Isa bestIsa() {
  static const Isa isa = __builtin_cpu_supports("avx2") ? Isa::avx2 : Isa::portable;
  return isa;
}

}  // namespace glimm
