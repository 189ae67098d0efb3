#include "imageio/avif.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imageio/bmff.h"
#include "imageio/reader.h"

namespace glimm {
namespace {

struct DecoderDestroy {
  void operator()(::avifDecoder* d) const { avifDecoderDestroy(d); }
};

// The library's result, and its diagnostic when it gives one (which may
// quote the file's box types).
Error failure(avifResult r, const ::avifDecoder& d) {
  std::string s = avifResultToString(r);
  if (d.diag.error[0]) s += ": " + fileText(d.diag.error, 200);
  return Error(s);
}

ChromaSiting siting(avifChromaSamplePosition p) {
  switch (p) {
    case AVIF_CHROMA_SAMPLE_POSITION_VERTICAL: return ChromaSiting::Left;
    case AVIF_CHROMA_SAMPLE_POSITION_COLOCATED: return ChromaSiting::TopLeft;
    default: return ChromaSiting::Unknown;
  }
}

// The decoded Y'CbCr planes as the AV1 decoder left them, with the file's
// signalling. Identity-matrix (GBR) images are coded as RGB: no planes.
Error copyPlanes(const avifImage& im, Image& out) {
  if (im.matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_IDENTITY || !im.yuvPlanes[AVIF_CHAN_Y]) return Error();
  uint8_t sx = 0, sy = 0;
  switch (im.yuvFormat) {
    case AVIF_PIXEL_FORMAT_YUV444: break;
    case AVIF_PIXEL_FORMAT_YUV422: sx = 1; break;
    case AVIF_PIXEL_FORMAT_YUV420: sx = sy = 1; break;
    case AVIF_PIXEL_FORMAT_YUV400: break;
    default: return Error();
  }
  const bool mono = im.yuvFormat == AVIF_PIXEL_FORMAT_YUV400;
  if (Error e = allocatePlanes(out, static_cast<uint8_t>(im.depth), sx, sy, mono)) return e;
  Planes& p = out.planes;
  p.fullRange = im.yuvRange == AVIF_RANGE_FULL;
  p.matrix = static_cast<YCbCrMatrix>(im.matrixCoefficients);
  p.siting = mono || sy == 0 ? ChromaSiting::Unknown : siting(im.yuvChromaSamplePosition);
  Plane* planes[3] = {&p.y, &p.cb, &p.cr};
  const size_t bps = p.bytesPerSample();
  for (int c = 0; c < (mono ? 1 : 3); ++c) {
    Plane& t = *planes[c];
    const size_t rowBytes = static_cast<size_t>(t.width) * bps;
    for (int64_t y = 0; y < t.height; ++y)
      std::memcpy(t.data.data() + static_cast<size_t>(y) * rowBytes,
                  im.yuvPlanes[c] + static_cast<size_t>(y) * im.yuvRowBytes[c], rowBytes);
  }
  return Error();
}

// The first frame as `avifdec -d 8` writes it: the library's own YCbCr to RGB
// conversion with the file's matrix and range, deeper samples reduced to 8
// bits by the library, alpha unpremultiplied, irot and imir not applied (as
// avifdec leaves them).
Error decodeAvif(Reader& in, Image& out, DecodeProgress&) {
  std::vector<uint8_t> data;
  if (Error e = readAll(in, UINT64_MAX, data)) return e;
  std::unique_ptr<::avifDecoder, DecoderDestroy> dec(avifDecoderCreate());
  if (!dec) return Error("out of memory");
  ::avifDecoder& d = *dec;
  d.ignoreExif = AVIF_TRUE;
  d.ignoreXMP = AVIF_TRUE;
  if (avifResult r = avifDecoderSetIOMemory(&d, data.data(), data.size())) return failure(r, d);
  // Parsing reads boxes only; the size it finds is checked by our rule before
  // any pixel is decoded.
  if (avifResult r = avifDecoderParse(&d)) return failure(r, d);
  const int64_t w = d.image->width, h = d.image->height;
  if (Error e = allocateImage(out, w, h)) return e;
  // The AV1 decoder may allocate no more than the size just accepted, what
  // ever its own frame headers claim.
  d.imageSizeLimit = static_cast<uint32_t>(std::min<int64_t>(w * h, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  d.imageDimensionLimit = static_cast<uint32_t>(std::max(w, h));
  if (avifResult r = avifDecoderNextImage(&d)) return failure(r, d);
  if (d.image->width != w || d.image->height != h) return Error("frame size differs from the image size");

  if (Error e = copyPlanes(*d.image, out)) return e;

  if (out.stride() > UINT32_MAX) return Error("image too wide");
  // avifdec converts an image without alpha to 3-byte RGB, and for deeper
  // samples that conversion rounds differently from the one to RGBA: convert
  // the same way into the front of each of our rows, then widen in place.
  const bool opaque = d.image->alphaPlane == nullptr;
  const bool grey = d.image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400;
  out.samples.format.channels = static_cast<uint8_t>((grey ? 1 : 3) + (opaque ? 0 : 1));
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, d.image);
  rgb.format = opaque ? AVIF_RGB_FORMAT_RGB : AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  rgb.pixels = out.pixels.data();
  rgb.rowBytes = static_cast<uint32_t>(out.stride());
  if (avifResult r = avifImageYUVToRGB(d.image, &rgb)) return failure(r, d);
  if (opaque) {
    for (int64_t y = 0; y < h; ++y) {
      uint8_t* row = out.row(y);
      for (int64_t x = w - 1; x >= 0; --x) {  // from the right: no source byte is overwritten before it is read
        uint8_t r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
        row[x * 4] = r;
        row[x * 4 + 1] = g;
        row[x * 4 + 2] = b;
        row[x * 4 + 3] = 255;
      }
    }
  }
  return Error();
}

bool isAvif(const uint8_t* h, size_t n) { return hasBrand(h, n, "avif") || hasBrand(h, n, "avis"); }

}  // namespace

const Decoder& avifDecoder() {
  static const FormatDecoder d("avif", isAvif, decodeAvif);
  return d;
}

}  // namespace glimm
