#include "imageio/gif_lzw.h"

#include <gif_lib.h>

#include <algorithm>

namespace glimm {

GifLzw::GifLzw(Reader& in, int codeSize) : in_(in), codeSize_(codeSize), clear_(1 << codeSize), end_(clear_ + 1) {
  for (int i = 0; i < clear_; ++i) {
    first_[i] = static_cast<uint16_t>(i);
    length_[i] = 1;
  }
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

// Reads codes up to the next that stands for a string, and adds the table
// entry it implies, so that the string of `code` is in the table.
int GifLzw::nextString(int& code) {
  for (;;) {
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
    if (prev_ >= 0 && next_ < kMaxCodes) {
      const uint16_t first = pending ? first_[prev_] : first_[code];
      prefix_[next_] = static_cast<uint16_t>(prev_);
      suffix_[next_] = first;
      first_[next_] = first_[prev_];
      length_[next_] = static_cast<uint16_t>(length_[prev_] + 1);
      if (++next_ == 1 << width_ && width_ < 12) ++width_;
    }
    prev_ = code;
    return 0;
  }
}

// Puts code's string on the stack, last index first. Prefixes always come
// before their codes, so the walk ends, within the table's size.
void GifLzw::push(int code) {
  int walk = code;
  while (walk > end_) {
    stack_[top_++] = suffix_[walk];
    walk = prefix_[walk];
  }
  stack_[top_++] = static_cast<uint16_t>(walk);
}

int GifLzw::line(uint16_t* dst, size_t n) {
  for (size_t i = 0; i < n;) {
    if (top_ > 0) {
      dst[i++] = stack_[--top_];
      continue;
    }
    int code;
    if (int e = nextString(code)) return e;
    push(code);
  }
  return 0;
}

int GifLzw::skip(size_t n) {
  while (n > 0) {
    if (top_ > 0) {
      const size_t k = std::min(top_, n);
      top_ -= k;
      n -= k;
      continue;
    }
    int code;
    if (int e = nextString(code)) return e;
    const size_t length = code < clear_ ? 1 : length_[code];
    if (length <= n)
      n -= length;
    else
      push(code);  // the string's start is skipped, its end kept
  }
  return 0;
}

}  // namespace glimm
