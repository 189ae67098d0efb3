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
#include "imageio/y4m.h"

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
                                                  &pfmDecoder(),  &radianceDecoder(), &exrDecoder(),  &y4mDecoder()};
  return all;
}

namespace {

template <typename Decode>
Error guarded(const Decoder& d, Image& out, Decode decode) {
  Error e;
  try {
    e = decode();
  } catch (const std::bad_alloc&) {
    e = Error("out of memory");
  }
  if (!e) return e;
  out = Image();
  return Error::wrap(std::string(d.name()) + ": ", e);
}

}  // namespace

Error Decoder::decodeFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress& progress) const {
  q.count = 1;
  q.delayMs = 0;
  q.frameRate = 0;
  if (q.index != 0) return noSuchFrame(q.index, 1);
  return decode(in, out, progress);
}

Error decodeWith(const Decoder& d, Reader& in, Image& out, DecodeProgress& progress) {
  return guarded(d, out, [&] { return d.decode(in, out, progress); });
}

Error decodeFrameWith(const Decoder& d, Reader& in, Image& out, FrameQuery& q, DecodeProgress& progress) {
  if (q.index < 0) return Error::wrap(std::string(d.name()) + ": ", noSuchFrame(q.index, 0));
  return guarded(d, out, [&] { return d.decodeFrame(in, out, q, progress); });
}

Error noSuchFrame(int64_t index, int64_t count) {
  std::string s = "no frame " + std::to_string(index + 1);
  if (count > 0) s += ": the file holds " + std::to_string(count);
  return Error(s);
}

}  // namespace glimm
