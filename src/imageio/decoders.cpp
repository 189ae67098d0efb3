#include <new>
#include <string>

#include "imageio/bmp.h"
#include "imageio/gif.h"
#include "imageio/ico.h"
#include "imageio/jpeg.h"
#include "imageio/png.h"
#include "imageio/tiff.h"

namespace glimm {

// No two of these signatures overlap, so for any data at most one decoder
// matches and the order never changes which one is chosen. ICO stays last on
// purpose: its signature is the loosest (mostly zero bytes, which plenty of
// other data starts with), so a format added later goes before it and keeps
// its own, stricter check first.
const std::vector<const Decoder*>& decoders() {
  static const std::vector<const Decoder*> all = {&bmpDecoder(), &tiffDecoder(), &gifDecoder(),
                                                   &jpegDecoder(), &pngDecoder(), &icoDecoder()};
  return all;
}

Error decodeWith(const Decoder& d, Reader& in, Image& out, DecodeProgress& progress) {
  Error e;
  try {
    e = d.decode(in, out, progress);
  } catch (const std::bad_alloc&) {
    e = Error("out of memory");
  }
  if (!e) return e;
  out = Image();
  return e.isResource() ? e : Error::wrap(std::string(d.name()) + ": ", e);
}

}  // namespace glimm
