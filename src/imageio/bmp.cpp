#include "imageio/bmp.h"

#include <cstring>

namespace glimm {
namespace {

class BmpDecoder : public Decoder {
 public:
  const char* name() const override { return "bmp"; }
  bool matches(const uint8_t* h, size_t n) const override { return n >= 2 && h[0] == 'B' && h[1] == 'M'; }
  Error decode(Reader&, Image&) const override { return Error("bmp: decoder not built yet"); }
};

}  // namespace

const Decoder& bmpDecoder() {
  static const BmpDecoder d;
  return d;
}

}  // namespace glimm
