#include "imageio/gif_lzw.h"

#include <gif_lib.h>

namespace glimm {

GifLzw::GifLzw(Reader& in, int codeSize) : in_(in), codeSize_(codeSize), clear_(1 << codeSize), end_(clear_ + 1) {
  reset();
}

void GifLzw::reset() {
  width_ = codeSize_ + 1;
  next_ = end_ + 1;
  prev_ = -1;
}

// The next byte of the sub-blocks; an empty block before the end code is a
// defect, as giflib has it.
int GifLzw::readByte(uint8_t& b) {
  if (blockLeft_ == 0) {
    uint8_t size;
    if (in_.read(&size, 1) != 1) return D_GIF_ERR_READ_FAILED;
    if (size == 0) return D_GIF_ERR_IMAGE_DEFECT;
    blockLeft_ = size;
  }
  if (in_.read(&b, 1) != 1) return D_GIF_ERR_READ_FAILED;
  --blockLeft_;
  return 0;
}

// Codes are packed from the low bits of each byte up.
int GifLzw::readCode(int& code) {
  while (bits_ < width_) {
    uint8_t b;
    if (int e = readByte(b)) return e;
    acc_ |= static_cast<uint32_t>(b) << bits_;
    bits_ += 8;
  }
  code = static_cast<int>(acc_ & ((1u << width_) - 1));
  acc_ >>= width_;
  bits_ -= width_;
  return 0;
}

int GifLzw::line(uint16_t* dst, size_t n) {
  for (size_t i = 0; i < n;) {
    if (top_ > 0) {
      dst[i++] = stack_[--top_];
      continue;
    }
    int code;
    if (int e = readCode(code)) return e;
    if (code == clear_) {
      reset();
      continue;
    }
    if (code == end_) return D_GIF_ERR_EOF_TOO_SOON;
    // A code not yet in the table, other than the one about to be added
    // (a string that repeats its own first index), is a defect.
    const bool pending = code == next_ && prev_ >= 0 && next_ < kMaxCodes;
    if ((code > end_ && code >= next_ && !pending) || (prev_ < 0 && code > end_)) return D_GIF_ERR_IMAGE_DEFECT;
    // Prefixes always come before their codes, so the walk ends, within the
    // table's size.
    int walk = pending ? prev_ : code;
    if (pending) ++top_;  // the last index, known once the walk is done
    while (walk > end_) {
      stack_[top_++] = suffix_[walk];
      walk = prefix_[walk];
    }
    stack_[top_++] = static_cast<uint16_t>(walk);
    if (pending) stack_[0] = static_cast<uint16_t>(walk);
    if (prev_ >= 0 && next_ < kMaxCodes) {
      prefix_[next_] = static_cast<uint16_t>(prev_);
      suffix_[next_] = static_cast<uint16_t>(walk);
      if (++next_ == 1 << width_ && width_ < 12) ++width_;
    }
    prev_ = code;
  }
  return 0;
}

}  // namespace glimm
