/*
 * Converts whole rows of 24-bit or 32-bit pixels into R, G, B, A byte order. Each public function
 * takes the SSSE3 shuffle path when the processor supports it, and otherwise the scalar loop. The
 * shuffle paths do four pixels per step and hand the leftover pixels to the same scalar tail,
 * starting at the first pixel they did not write. Alpha is ORed in: 0xFF000000 forces it opaque,
 * while 0 keeps the source's fourth byte.
 */
#include "imageio/dib_swizzle.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLIMM_SSSE3 1
#endif

namespace glimm {
namespace {

// The portable paths move little-endian words.
static_assert(std::endian::native == std::endian::little);

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Exchanges bytes 0 and 2 of a little-endian word and keeps G and A, so 0x44332211 becomes
// 0x44112233.
inline uint32_t swapRB(uint32_t v) { return (v >> 16 & 0xFF) | (v & 0xFF00FF00) | (v & 0xFF) << 16; }

// From pixel x on; returns nothing, finishes the row. Swap: B, G, R in.
template <bool swap>
void threeTail(const uint8_t* s, uint8_t* d, int64_t x, int64_t w) {
  for (; x < w; ++x) {
    const uint8_t* p = s + 3 * x;
    // Builds the word so that memory holds R, G, B, 255 whichever order the source uses.
    store32(d + 4 * x, (swap ? p[2] | p[1] << 8 | p[0] << 16 : p[0] | p[1] << 8 | p[2] << 16) | 0xFF000000u);
  }
}
void wordTail(const uint8_t* s, uint8_t* d, int64_t x, int64_t w, uint32_t alpha) {
  for (; x < w; ++x) store32(d + 4 * x, swapRB(load32(s + 4 * x)) | alpha);
}

#ifdef GLIMM_SSSE3
bool haveSsse3() {
  // The static caches the processor check, so it runs once, on the first call.
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes;
}

// Four pixels per shuffle. The 24-bit loop loads 16 bytes for every 12 it
// uses, so it stops while 16 bytes of the row remain and leaves the rest to
// the tail.
template <bool swap>
__attribute__((target("ssse3"))) void threeSsse3(const uint8_t* s, uint8_t* d, int64_t w) {
  const __m128i order = swap ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                             : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int64_t x = 0;
  // The 16-byte load at 3x must end within the row's 3w bytes, which holds when x + 6 <= w. For
  // example, with w = 6 the step at x = 0 reads bytes 0 to 15 of 18, and the tail converts pixels
  // 4 and 5.
  for (; x + 6 <= w; x += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
  }
  threeTail<swap>(s, d, x, w);
}

__attribute__((target("ssse3"))) void wordSsse3(const uint8_t* s, uint8_t* d, int64_t w, uint32_t alpha32) {
  // Swaps bytes 0 and 2 inside each 4-byte pixel and keeps byte 3, so an alpha of 0 passes the
  // source's byte through.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(alpha32));
  int64_t x = 0;
  for (; x + 4 <= w; x += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
  }
  wordTail(s, d, x, w, alpha32);
}
#endif

}  // namespace

void bgrToRgba(const uint8_t* s, uint8_t* d, int64_t w) {
#ifdef GLIMM_SSSE3
  if (haveSsse3()) return threeSsse3<true>(s, d, w);
#endif
  threeTail<true>(s, d, 0, w);
}

void rgbToRgba(const uint8_t* s, uint8_t* d, int64_t w) {
#ifdef GLIMM_SSSE3
  if (haveSsse3()) return threeSsse3<false>(s, d, w);
#endif
  threeTail<false>(s, d, 0, w);
}

void bgrxToRgba(const uint8_t* s, uint8_t* d, int64_t w) {
#ifdef GLIMM_SSSE3
  if (haveSsse3()) return wordSsse3(s, d, w, 0xFF000000u);
#endif
  wordTail(s, d, 0, w, 0xFF000000u);
}

void bgraToRgba(const uint8_t* s, uint8_t* d, int64_t w) {
#ifdef GLIMM_SSSE3
  if (haveSsse3()) return wordSsse3(s, d, w, 0);
#endif
  wordTail(s, d, 0, w, 0);
}

}  // namespace glimm
