#include "imageio/tiff.h"

#include <cstring>

namespace glimm {
namespace {

class TiffDecoder : public Decoder {
 public:
  const char* name() const override { return "tiff"; }
  bool matches(const uint8_t* h, size_t n) const override { return n >= 4 && ((h[0] == 0x49 && h[1] == 0x49 && h[2] == 0x2A && h[3] == 0x00) || (h[0] == 0x4D && h[1] == 0x4D && h[2] == 0x00 && h[3] == 0x2A)); }
  Error decode(Reader&, Image&) const override { return Error("tiff: decoder not built yet"); }
};

}  // namespace

const Decoder& tiffDecoder() {
  static const TiffDecoder d;
  return d;
}

}  // namespace glimm
