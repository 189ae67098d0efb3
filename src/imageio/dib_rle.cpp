// RLE8 and RLE4 bitmap data. Every step consumes input, so decoding ends
// within the data's length. Runs that pass the end of a row are clipped
// (ImageMagick pads every row to a multiple of four pixels); data below the
// last row and deltas that leave the image are errors.
#include <algorithm>
#include <memory>
#include <string>

#include "imageio/dib.h"

namespace glimm {
namespace {

// Byte source over [offset, end) of the reader, read in blocks.
class ByteSource {
 public:
  ByteSource(Reader& in, uint64_t end) : in_(in), end_(end) {}
  // The next byte, or -1 at the end of the data (or on a read error).
  int next() {
    if (pos_ == len_ && !refill()) return -1;
    return buf_[pos_++];
  }

 private:
  bool refill() {
    uint64_t at = in_.tell();
    if (at >= end_) return false;
    len_ = in_.read(buf_, static_cast<size_t>(std::min<uint64_t>(sizeof buf_, end_ - at)));
    pos_ = 0;
    return len_ > 0;
  }

  Reader& in_;
  uint64_t end_;
  uint8_t buf_[64 * 1024];
  size_t pos_ = 0, len_ = 0;
};

class RleDecoder {
 public:
  RleDecoder(const DibInfo& info, const Palette& palette, ByteSource& src, Image& out)
      : info_(info), palette_(palette), src_(src), out_(out), w_(info.width), h_(info.height) {}

  Error run() {
    const bool four = info_.compression == kBiRle4;
    for (;;) {
      int a = src_.next(), b = src_.next();
      if (b < 0) {
        // A missing end-of-bitmap marker is tolerated once every row is done.
        if (y_ >= h_) return {};
        return Error("RLE data ends at row " + std::to_string(y_) + " before the end of the bitmap");
      }
      if (a > 0) {
        // Encoded run: a pixels of one index (RLE4: two indices alternating).
        if (Error e = inside()) return e;
        unsigned i0 = four ? static_cast<unsigned>(b) >> 4 : static_cast<unsigned>(b);
        unsigned i1 = four ? static_cast<unsigned>(b) & 15 : i0;
        for (int k = 0; k < a; ++k)
          if (Error e = put(k % 2 ? i1 : i0)) return e;
        continue;
      }
      switch (b) {
        case 0:  // end of line
          x_ = 0, ++y_;
          break;
        case 1:  // end of bitmap
          return {};
        case 2: {  // delta: move right and up (in stored row order)
          int dx = src_.next(), dy = src_.next();
          if (dy < 0) return Error("RLE data ends inside a delta");
          x_ += dx, y_ += dy;
          if (x_ > w_ || y_ > h_ || (y_ == h_ && x_ > 0))
            return Error("RLE delta moves past the image to (" + std::to_string(x_) + ", " + std::to_string(y_) + ")");
          break;
        }
        default:
          if (Error e = absolute(b, four)) return e;
      }
    }
  }

 private:
  Error inside() const {
    if (y_ >= h_) return Error("RLE data continues past the last row");
    return {};
  }

  Error put(unsigned idx) {
    if (idx >= palette_.count)
      return Error("colour index " + std::to_string(idx) + " out of range (the colour table has " +
                   std::to_string(palette_.count) + " entries)");
    if (x_ < w_) {
      int64_t y = info_.topDown ? y_ : h_ - 1 - y_;
      std::memcpy(out_.row(y) + 4 * x_, &palette_.rgba[idx], 4);
    }
    ++x_;
    return {};
  }

  // Absolute mode: n literal indices, padded to a whole number of 16-bit words.
  Error absolute(int n, bool four) {
    if (Error e = inside()) return e;
    int bytes = four ? (n + 1) / 2 : n;
    int c = 0;
    for (int k = 0; k < n; ++k) {
      if (!four || k % 2 == 0) {
        c = src_.next();
        if (c < 0) return Error("RLE data ends inside an absolute run");
      }
      unsigned idx = four ? (k % 2 ? c & 15 : c >> 4) : static_cast<unsigned>(c);
      if (Error e = put(idx)) return e;
    }
    if (bytes % 2 && src_.next() < 0) return Error("RLE data ends inside an absolute run");
    return {};
  }

  const DibInfo& info_;
  const Palette& palette_;
  ByteSource& src_;
  Image& out_;
  const int64_t w_, h_;
  int64_t x_ = 0, y_ = 0;  // in stored row order: row 0 is the first row in the data
};

}  // namespace

Error readDibRle(Reader& in, const DibInfo& info, const Palette& palette, uint64_t offset, uint64_t end, Image& out) {
  if (offset >= end) return Error("RLE data missing");
  // Undefined pixels are transparent black: a fresh image already is, so a
  // huge bitmap holding little data costs only what its data writes.
  if (Error e = allocateImage(out, info.width, info.height, true)) return e;
  if (!in.seek(offset)) return Error("cannot seek to the pixel data");
  auto src = std::make_unique<ByteSource>(in, end);
  return RleDecoder(info, palette, *src, out).run();
}

}  // namespace glimm
