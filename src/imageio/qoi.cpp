#include "imageio/qoi.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace glimm {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are packed for a little-endian machine");

constexpr size_t kHeaderSize = 14;
constexpr size_t kEndSize = 8;  // seven zero bytes and a one
constexpr uint8_t kEnd[kEndSize] = {0, 0, 0, 0, 0, 0, 0, 1};
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kLongestOp = 5;
constexpr uint64_t kLongestRun = 62;

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The data in chunks, with a few bytes of look-ahead across chunk ends, so an
// operation never straddles a refill and the file is never held whole.
class Input {
 public:
  explicit Input(Reader& in) : in_(in), buf_(new uint8_t[kChunk + kLongestOp]) {}
  // At least `want` bytes (a few) from the current position, if the data
  // holds them.
  bool ensure(size_t want) {
    if (len_ - pos_ >= want) return true;
    std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    len_ += in_.read(buf_.get() + len_, kChunk + kLongestOp - len_);
    return len_ >= want;
  }
  size_t available() const { return len_ - pos_; }
  const uint8_t* at() const { return buf_.get() + pos_; }
  void skip(size_t n) { pos_ += n; }

 private:
  Reader& in_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t len_ = 0, pos_ = 0;
};

Error decodeQoi(Reader& in, Image& out, DecodeProgress&) {
  uint8_t h[kHeaderSize];
  if (in.read(h, sizeof h) != sizeof h) return Error("truncated header");
  uint32_t width = be32(h + 4), height = be32(h + 8);
  uint8_t channels = h[12], colorspace = h[13];
  if (channels != 3 && channels != 4) return Error("unsupported channel count " + std::to_string(channels));
  if (colorspace > 1) return Error("invalid colour space " + std::to_string(colorspace));
  // Every byte codes at most a run of 62 pixels: a file too short to hold the
  // pixels it declares is refused before anything is allocated.
  uint64_t pixels = uint64_t{width} * height;
  uint64_t least = (pixels + kLongestRun - 1) / kLongestRun + kEndSize;
  if (in.size() < kHeaderSize || in.size() - kHeaderSize < least) return Error("truncated file");
  if (Error e = allocateImage(out, width, height)) return e;

  // Pixels are kept packed as they lie in memory (R, G, B, A on a
  // little-endian machine): one store per pixel.
  Input src(in);
  uint8_t* dst = out.pixels.data();
  uint8_t* const end = dst + pixels * 4;
  uint32_t index[64] = {};
  uint32_t r = 0, g = 0, b = 0, a = 255;
  const uint32_t shownAlpha = channels == 3 ? 0xFF000000u : 0;  // stored alpha is then not shown
  // The read position lives in locals: stores through dst may alias anything,
  // which would otherwise reload it from the Input for every pixel.
  const uint8_t* p = src.at();
  const uint8_t* limit = p + src.available();
  while (dst < end) {
    if (limit - p < static_cast<ptrdiff_t>(kLongestOp)) {
      src.skip(static_cast<size_t>(p - src.at()));
      if (!src.ensure(kLongestOp) && src.available() == 0) return Error("truncated file");
      p = src.at();
      limit = p + src.available();
    }
    const uint8_t op = p[0];
    size_t used = 1;
    size_t run = 1;
    if (op < 0x40) {  // index
      uint32_t v = index[op];
      r = v & 0xFF, g = v >> 8 & 0xFF, b = v >> 16 & 0xFF, a = v >> 24;
    } else if (op < 0x80) {  // small difference
      r = (r + (op >> 4 & 3) - 2) & 0xFF;
      g = (g + (op >> 2 & 3) - 2) & 0xFF;
      b = (b + (op & 3) - 2) & 0xFF;
    } else if (op < 0xC0) {  // luma difference
      if (limit - p < 2) return Error("truncated file");
      uint32_t dg = (op & 0x3Fu) - 32;
      r = (r + dg - 8 + (p[1] >> 4)) & 0xFF;
      g = (g + dg) & 0xFF;
      b = (b + dg - 8 + (p[1] & 0x0F)) & 0xFF;
      used = 2;
    } else if (op == 0xFE) {  // RGB
      if (limit - p < 4) return Error("truncated file");
      r = p[1], g = p[2], b = p[3];
      used = 4;
    } else if (op == 0xFF) {  // RGBA
      if (limit - p < 5) return Error("truncated file");
      r = p[1], g = p[2], b = p[3], a = p[4];
      used = 5;
    } else {  // run of the previous pixel
      run = (op & 0x3Fu) + 1;
    }
    p += used;
    const uint32_t v = r | g << 8 | b << 16 | a << 24;
    // Every operation stores the pixel, a run too: the first one puts the
    // initial (0, 0, 0, 255) in the table.
    index[(r * 3 + g * 5 + b * 7 + a * 11) & 63] = v;
    const uint32_t shown = v | shownAlpha;
    if (run == 1) {
      std::memcpy(dst, &shown, 4);
      dst += 4;
      continue;
    }
    for (size_t k = std::min<size_t>(run, static_cast<size_t>(end - dst) / 4); k > 0; --k, dst += 4)
      std::memcpy(dst, &shown, 4);
  }
  src.skip(static_cast<size_t>(p - src.at()));
  if (!src.ensure(kEndSize) || std::memcmp(src.at(), kEnd, kEndSize) != 0) return Error("missing end marker");
  return Error();
}

bool isQoi(const uint8_t* h, size_t n) { return n >= 4 && std::memcmp(h, "qoif", 4) == 0; }

}  // namespace

const Decoder& qoiDecoder() {
  static const FormatDecoder d("qoi", isQoi, decodeQoi);
  return d;
}

}  // namespace glimm
