#include "imageio/jpeg.h"

#include <cstring>

namespace glimm {
namespace {

class JpegDecoder : public Decoder {
 public:
  const char* name() const override { return "jpeg"; }
  bool matches(const uint8_t* h, size_t n) const override { return n >= 2 && h[0] == 0xFF && h[1] == 0xD8; }
  Error decode(Reader&, Image&) const override { return Error("jpeg: decoder not built yet"); }
};

}  // namespace

const Decoder& jpegDecoder() {
  static const JpegDecoder d;
  return d;
}

}  // namespace glimm
