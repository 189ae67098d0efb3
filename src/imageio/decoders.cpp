#include "imageio/avif.h"
#include "imageio/bmp.h"
#include "imageio/gif.h"
#include "imageio/heif.h"
#include "imageio/ico.h"
#include "imageio/jpeg.h"
#include "imageio/jxl.h"
#include "imageio/png.h"
#include "imageio/pnm.h"
#include "imageio/qoi.h"
#include "imageio/tiff.h"
#include "imageio/webp.h"

namespace glimm {

const std::vector<const Decoder*>& decoders() {
  // The six classic formats first, in their fixed order; then the newer ones,
  // whose signatures none of the six can take.
  static const std::vector<const Decoder*> all = {
      &bmpDecoder(),  &tiffDecoder(), &gifDecoder(), &jpegDecoder(), &pngDecoder(),
      &icoDecoder(),  &webpDecoder(), &avifDecoder(), &heifDecoder(), &jxlDecoder(),
      &qoiDecoder(),  &pnmDecoder()};
  return all;
}

}  // namespace glimm
