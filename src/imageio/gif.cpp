#include "imageio/gif.h"

#include <cstring>

namespace glimm {
namespace {

class GifDecoder : public Decoder {
 public:
  const char* name() const override { return "gif"; }
  bool matches(const uint8_t* h, size_t n) const override { return n >= 6 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0); }
  Error decode(Reader&, Image&) const override { return Error("gif: decoder not built yet"); }
};

}  // namespace

const Decoder& gifDecoder() {
  static const GifDecoder d;
  return d;
}

}  // namespace glimm
