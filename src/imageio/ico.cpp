#include "imageio/ico.h"

#include <cstring>

namespace glimm {
namespace {

class IcoDecoder : public Decoder {
 public:
  const char* name() const override { return "ico"; }
  bool matches(const uint8_t* h, size_t n) const override { return n >= 10 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0 && h[9] == 0; }
  Error decode(Reader&, Image&) const override { return Error("ico: decoder not built yet"); }
};

}  // namespace

const Decoder& icoDecoder() {
  static const IcoDecoder d;
  return d;
}

}  // namespace glimm
