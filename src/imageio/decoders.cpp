#include <new>
#include <string>

#include "imageio/avif.h"
#include "imageio/bmp.h"
#include "imageio/exr.h"
#include "imageio/gif.h"
#include "imageio/heif.h"
#include "imageio/ico.h"
#include "imageio/jpeg.h"
#include "imageio/jxl.h"
#include "imageio/pfm.h"
#include "imageio/png.h"
#include "imageio/pnm.h"
#include "imageio/qoi.h"
#include "imageio/radiance.h"
#include "imageio/tiff.h"
#include "imageio/webp.h"

namespace glimm {

// No two of these signatures overlap, so for any data at most one decoder
// matches and the order never changes which one is chosen. The six classic
// formats come first, in their fixed order, the newer ones after them. ICO's
// signature is the loosest (mostly zero bytes): an ISO-BMFF file whose first
// box is 256 bytes long starts like an icon, but the zero reserved byte ICO
// also wants falls inside the box's brand, which is never zero.
const std::vector<const Decoder*>& decoders() {
  static const std::vector<const Decoder*> all = {&bmpDecoder(),  &tiffDecoder(),     &gifDecoder(),  &jpegDecoder(),
                                                  &pngDecoder(),  &icoDecoder(),      &webpDecoder(), &avifDecoder(),
                                                  &heifDecoder(), &jxlDecoder(),      &qoiDecoder(),  &pnmDecoder(),
                                                  &pfmDecoder(),  &radianceDecoder(), &exrDecoder()};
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
  return Error::wrap(std::string(d.name()) + ": ", e);
}

}  // namespace glimm
