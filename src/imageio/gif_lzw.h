#pragma once
// LZW image data of a GIF frame, read here rather than by giflib when its
// minimum code size is 9 to 11 (giflib takes 2 to 8 only, but some encoders
// write wider codes, and other readers show those frames) and when most of
// the frame is to be skipped: skipping costs a step per code, not per pixel.
#include <cstddef>
#include <cstdint>

#include "imageio/decoder.h"

namespace glimm {

class GifLzw {
 public:
  static constexpr int kMinCodeSize = 2, kMaxCodeSize = 11, kGiflibMaxCodeSize = 8;

  // `in` is positioned at the first data sub-block, after the code size byte.
  GifLzw(Reader& in, int codeSize);

  // Decodes the next n pixel indices in stored order. Returns 0, or giflib's
  // error code for the same fault (D_GIF_ERR_*), so both paths report alike.
  int line(uint16_t* dst, size_t n);

  // Passes over the next n pixel indices, as line does without writing them.
  int skip(size_t n);

 private:
  static constexpr int kMaxCodes = 4096;  // 12-bit codes at most

  int readCode(int& code);
  int nextString(int& code);
  void push(int code);
  int readByte(uint8_t& b);
  void reset();

  Reader& in_;
  const int codeSize_, clear_, end_;
  int width_ = 0, next_ = 0, prev_ = -1;
  uint32_t acc_ = 0;
  int bits_ = 0;
  size_t blockLeft_ = 0;
  uint16_t prefix_[kMaxCodes] = {}, suffix_[kMaxCodes] = {};
  uint16_t first_[kMaxCodes] = {}, length_[kMaxCodes] = {};  // each code's first index and length
  uint16_t stack_[kMaxCodes] = {};                           // one code's string, last index first
  size_t top_ = 0;
};

}  // namespace glimm
