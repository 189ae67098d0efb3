#pragma once
// LZW image data of a GIF frame whose minimum code size is 9 to 11. giflib
// takes 2 to 8 only, but some encoders write wider codes, and other readers
// show those frames.
#include <cstddef>
#include <cstdint>

#include "imageio/decoder.h"

namespace glimm {

class GifLzw {
 public:
  static constexpr int kMinCodeSize = 9, kMaxCodeSize = 11;

  // `in` is positioned at the first data sub-block, after the code size byte.
  GifLzw(Reader& in, int codeSize);

  // Decodes the next n pixel indices in stored order. Returns 0, or giflib's
  // error code for the same fault (D_GIF_ERR_*), so both paths report alike.
  int line(uint16_t* dst, size_t n);

 private:
  static constexpr int kMaxCodes = 4096;  // 12-bit codes at most

  int readCode(int& code);
  int readByte(uint8_t& b);
  void reset();

  Reader& in_;
  const int codeSize_, clear_, end_;
  int width_ = 0, next_ = 0, prev_ = -1;
  uint32_t acc_ = 0;
  int bits_ = 0;
  size_t blockLeft_ = 0;
  uint16_t prefix_[kMaxCodes] = {}, suffix_[kMaxCodes] = {};
  uint16_t stack_[kMaxCodes] = {};  // one code's string, last index first
  size_t top_ = 0;
};

}  // namespace glimm
