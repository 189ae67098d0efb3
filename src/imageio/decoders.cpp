#include "imageio/bmp.h"
#include "imageio/gif.h"
#include "imageio/ico.h"
#include "imageio/jpeg.h"
#include "imageio/png.h"
#include "imageio/tiff.h"

namespace glimm {

const std::vector<const Decoder*>& decoders() {
  static const std::vector<const Decoder*> all = {&bmpDecoder(), &tiffDecoder(), &gifDecoder(),
                                                   &jpegDecoder(), &pngDecoder(), &icoDecoder()};
  return all;
}

}  // namespace glimm
