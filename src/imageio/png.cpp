#include "imageio/png.h"

#include <cstring>

namespace glimm {
namespace {

class PngDecoder : public Decoder {
 public:
  const char* name() const override { return "png"; }
  bool matches(const uint8_t* h, size_t n) const override { return n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0; }
  Error decode(Reader&, Image&) const override { return Error("png: decoder not built yet"); }
};

}  // namespace

const Decoder& pngDecoder() {
  static const PngDecoder d;
  return d;
}

}  // namespace glimm
