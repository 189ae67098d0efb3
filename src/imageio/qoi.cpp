#include "imageio/qoi.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace glimm {
namespace {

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

Error decodeQoi(Reader& in, Image& out) {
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

  Input src(in);
  uint8_t* dst = out.pixels.data();
  uint8_t* const end = dst + pixels * 4;
  uint8_t index[64][4] = {};
  uint8_t px[4] = {0, 0, 0, 255};
  const bool opaque = channels == 3;  // stored alpha is then not shown
  while (dst < end) {
    if (!src.ensure(kLongestOp) && src.available() == 0) return Error("truncated file");
    const uint8_t* p = src.at();
    const size_t have = src.available();
    uint8_t op = p[0];
    size_t used = 1;
    uint64_t run = 1;
    if (op == 0xFE) {  // RGB
      if (have < 4) return Error("truncated file");
      px[0] = p[1];
      px[1] = p[2];
      px[2] = p[3];
      used = 4;
    } else if (op == 0xFF) {  // RGBA
      if (have < 5) return Error("truncated file");
      std::memcpy(px, p + 1, 4);
      used = 5;
    } else {
      switch (op >> 6) {
        case 0:  // index
          std::memcpy(px, index[op], 4);
          break;
        case 1:  // small difference
          px[0] = static_cast<uint8_t>(px[0] + ((op >> 4) & 3) - 2);
          px[1] = static_cast<uint8_t>(px[1] + ((op >> 2) & 3) - 2);
          px[2] = static_cast<uint8_t>(px[2] + (op & 3) - 2);
          break;
        case 2: {  // luma difference
          if (have < 2) return Error("truncated file");
          int dg = (op & 0x3F) - 32;
          px[0] = static_cast<uint8_t>(px[0] + dg - 8 + (p[1] >> 4));
          px[1] = static_cast<uint8_t>(px[1] + dg);
          px[2] = static_cast<uint8_t>(px[2] + dg - 8 + (p[1] & 0x0F));
          used = 2;
          break;
        }
        default:  // run of the previous pixel
          run = (op & 0x3F) + 1u;
          break;
      }
    }
    src.skip(used);
    // Every operation stores the pixel, a run too: the first one puts the
    // initial (0, 0, 0, 255) in the table.
    std::memcpy(index[(px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64], px, 4);
    uint8_t shown[4] = {px[0], px[1], px[2], opaque ? uint8_t{255} : px[3]};
    uint64_t left = static_cast<uint64_t>(end - dst) / 4;
    for (uint64_t k = run < left ? run : left; k > 0; --k, dst += 4) std::memcpy(dst, shown, 4);
  }
  if (!src.ensure(kEndSize) || std::memcmp(src.at(), kEnd, kEndSize) != 0) return Error("missing end marker");
  return Error();
}

class QoiDecoder : public Decoder {
 public:
  const char* name() const override { return "qoi"; }
  bool matches(const uint8_t* h, size_t n) const override { return n >= 4 && std::memcmp(h, "qoif", 4) == 0; }
  Error decode(Reader& in, Image& out) const override { return decodeQoi(in, out); }
};

}  // namespace

const Decoder& qoiDecoder() {
  static const QoiDecoder d;
  return d;
}

}  // namespace glimm
