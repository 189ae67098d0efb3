#include "imageio/avif.h"

#include <avif/avif.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/orientation.h"
#include "imageio/bmff.h"
#include "imageio/bmff_items.h"
#include "imageio/exif.h"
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
// Samples of more than 8 bits, as the library converts them to RGB(A) at
// the file's own depth (a 10-bit sample is 0..1023); 8-bit files only
// describe theirs.
Error keepDeepSamples(::avifDecoder& d, bool opaque, Image& out) {
  const uint8_t channels = opaque ? 3 : 4, depth = static_cast<uint8_t>(d.image->depth);
  if (Error e = allocateSamples(out, SampleFormat{channels, depth, depth > 8 ? SampleType::U16 : SampleType::U8}))
    return e;
  if (depth <= 8) return Error();
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, d.image);
  rgb.format = opaque ? AVIF_RGB_FORMAT_RGB : AVIF_RGB_FORMAT_RGBA;
  rgb.depth = depth;
  rgb.pixels = out.samples.data.data();
  rgb.rowBytes = static_cast<uint32_t>(out.width * channels * 2);
  if (avifResult r = avifImageYUVToRGB(d.image, &rgb)) return failure(r, d);
  return Error();
}

// libavif's and dav1d's memory beside our raster, in units of the planes
// of the area concerned (planeBytesPerPixel): dav1d's frames of every coded
// image, which libavif keeps until the end, and for a grid libavif's planes
// of the whole canvas into which it copies the tiles. Measured (peak
// resident memory above a 1x1 decode, release build) with 4096x4096 images
// from avifenc -s 10: 4:2:0 8-bit 114 MiB and 10-bit 162 MiB, that is
// 2.0-2.1 planes beside 64 MiB of output; 4:4:4 with alpha 131 MiB (1.0);
// a 4x4 grid of 4:2:0 8-bit tiles 159 MiB (4.0).
constexpr double kCodedFrames = 2.1, kGridCanvas = 2;

// Bytes a pixel of the image in the decoder's own planes: Y, Cb and Cr at
// the file's depth and subsampling, and alpha.
double planeBytesPerPixel(const ::avifDecoder& d) {
  const avifImage& img = *d.image;
  const double sample = img.depth > 8 ? 2 : 1;
  double chroma = 2;  // 4:4:4
  if (img.yuvFormat == AVIF_PIXEL_FORMAT_YUV420) chroma = 0.5;
  if (img.yuvFormat == AVIF_PIXEL_FORMAT_YUV422) chroma = 1;
  if (img.yuvFormat == AVIF_PIXEL_FORMAT_YUV400) chroma = 0;
  return sample * (1 + chroma + (d.alphaPresent ? 1 : 0));
}

// Bytes a pixel of the Y'CbCr planes the image keeps (copyPlanes): those
// planes without alpha, none for an identity matrix.
double keptPlaneBytesPerPixel(const ::avifDecoder& d) {
  if (d.image->matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_IDENTITY) return 0;
  return planeBytesPerPixel(d) - (d.alphaPresent ? (d.image->depth > 8 ? 2 : 1) : 0);
}

// What libavif and dav1d hold beside our raster, in bytes a pixel of the image.
double workingBytesPerPixel(const ::avifDecoder& d, const PrimaryImage& p) {
  const double planes = planeBytesPerPixel(d);
  const double area = static_cast<double>(d.image->width) * static_cast<double>(d.image->height);
  const double coded =
      p.tracks ? area
               : static_cast<double>(p.tiles) * static_cast<double>(p.tileWidth) * static_cast<double>(p.tileHeight);
  return planes * (kCodedFrames * coded / area + (p.tiles > 1 && !p.tracks ? kGridCanvas : 0));
}

// The orientation that irot (a turn anticlockwise) then imir (mode 0
// exchanges top and bottom, mode 1 left and right) make; 1 for neither.
uint8_t transformOrientation(const ::avifImage& im) {
  uint8_t o = 1;
  if (im.transformFlags & AVIF_TRANSFORM_IROT) o = std::array<uint8_t, 4>{1, 8, 3, 6}[im.irot.angle & 3];
  if (im.transformFlags & AVIF_TRANSFORM_IMIR) o = composeOrientations(o, im.imir.mode == 0 ? 4 : 2);
  return o;
}

// Frame q.index as `avifdec -d 8` converts it: the library's own YCbCr to
// RGB conversion with the file's matrix and range, deeper samples reduced to
// 8 bits by the library, alpha unpremultiplied; then, as browsers show it,
// cropped to its clean aperture (clap), turned (irot) and mirrored (imir),
// in that order. EXIF orientation is reported only for files with neither
// irot nor imir, whose own transforms take its place.
Error decodeAvifFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress&) {
  std::vector<uint8_t> data;
  if (Error e = readAll(in, UINT64_MAX, data)) return e;
  std::unique_ptr<::avifDecoder, DecoderDestroy> dec(avifDecoderCreate());
  if (!dec) return Error("out of memory");
  ::avifDecoder& d = *dec;
  d.ignoreExif = AVIF_FALSE;
  d.ignoreXMP = AVIF_TRUE;
  if (avifResult r = avifDecoderSetIOMemory(&d, data.data(), data.size())) return failure(r, d);
  // Parsing reads boxes only; the size it finds is checked against the boxes
  // and by our rule before any pixel is decoded.
  if (avifResult r = avifDecoderParse(&d)) return failure(r, d);
  q.count = d.imageCount;
  if (q.index >= q.count) return noSuchFrame(q.index, q.count);
  const int64_t w = d.image->width, h = d.image->height;
  PrimaryImage primary;
  Error items = readPrimaryImage(data.data(), data.size(), primary);
  // An image sequence is decoded from its track, and bounded by the AV1
  // decoder's size limit below; otherwise the primary item is decoded.
  if (!primary.tracks) {
    if (items) return items;
    if (primary.width != w || primary.height != h) return Error("image size differs from its item's boxes");
  }
  if (Error e = checkDecodeBudget(w, h, workingBytesPerPixel(d, primary) + keptPlaneBytesPerPixel(d))) return e;
  if (Error e = allocateImage(out, w, h)) return e;
  // The AV1 decoder may allocate no more than the size just accepted, what
  // ever its own frame headers claim.
  d.imageSizeLimit = static_cast<uint32_t>(std::min<int64_t>(w * h, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  d.imageDimensionLimit = static_cast<uint32_t>(std::max(w, h));
  // A sequence's frames are decoded from the key frame before the one wanted.
  if (avifResult r = q.index ? avifDecoderNthImage(&d, static_cast<uint32_t>(q.index)) : avifDecoderNextImage(&d))
    return failure(r, d);
  if (q.count > 1) q.delayMs = std::llround(d.imageTiming.duration * 1000);
  if (d.image->width != w || d.image->height != h) return Error("frame size differs from the image size");

  if (out.stride() > UINT32_MAX) return Error("image too wide");
  // avifdec converts an image without alpha to 3-byte RGB, and for deeper
  // samples that conversion rounds differently from the one to RGBA: convert
  // the same way into the front of each of our rows, then widen in place.
  const bool opaque = d.image->alphaPlane == nullptr;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, d.image);
  rgb.format = opaque ? AVIF_RGB_FORMAT_RGB : AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  rgb.pixels = out.pixels.data();
  rgb.rowBytes = static_cast<uint32_t>(out.stride());
  // A matrix the library cannot convert with (reserved, or one of the
  // constant-luminance and ICtCp ones) is converted as BT.601, as the
  // library's own tools show such files, and said; no planes are kept, as
  // they would claim a matrix they are not shown with.
  const avifMatrixCoefficients matrix = d.image->matrixCoefficients;
  avifResult converted = avifImageYUVToRGB(d.image, &rgb);
  const bool asBt601 = converted == AVIF_RESULT_REFORMAT_FAILED && matrix != AVIF_MATRIX_COEFFICIENTS_BT601;
  if (asBt601) {
    d.image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    converted = avifImageYUVToRGB(d.image, &rgb);
  }
  if (converted) return failure(converted, d);
  if (Error e = keepDeepSamples(d, opaque, out)) return e;
  d.image->matrixCoefficients = matrix;
  // After the samples, so that the budget sees raster, samples and planes.
  if (Error e = asBt601 ? Error() : copyPlanes(*d.image, out)) return e;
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
  const ::avifImage& im = *d.image;
  CropRect crop;
  if (im.transformFlags & AVIF_TRANSFORM_CLAP) {
    avifCropRect r;
    if (!avifCropRectConvertCleanApertureBox(&r, &im.clap, im.width, im.height, im.yuvFormat, &d.diag))
      return Error("invalid clean aperture" + (d.diag.error[0] ? ": " + fileText(d.diag.error, 200) : ""));
    crop = {r.x, r.y, r.width, r.height};
  }
  const uint8_t o = transformOrientation(im);
  ColourDescription& colour = out.meta.colour;
  colour.setIcc(im.icc.data, im.icc.size);
  // All three unspecified: the file has no nclx.
  if (im.colorPrimaries != 2 || im.transferCharacteristics != 2 || im.matrixCoefficients != 2) {
    colour.hasCicp = true;
    colour.primaries = static_cast<uint16_t>(im.colorPrimaries);
    colour.transfer = static_cast<uint16_t>(im.transferCharacteristics);
    colour.matrix = static_cast<uint16_t>(im.matrixCoefficients);
    colour.matrixAsBt601 = asBt601;
  }
  if (!(im.transformFlags & (AVIF_TRANSFORM_IROT | AVIF_TRANSFORM_IMIR)) && im.exif.size)
    out.meta.exifOrientation = exifOrientation(im.exif.data, im.exif.size);
  // A crop that splits chroma samples leaves planes that match no pixel grid.
  const Planes& p = out.planes;
  if (p.present() && !p.monochrome && ((crop.x & p.chromaShiftX) != 0 || (crop.y & p.chromaShiftY) != 0))
    out.planes = Planes();
  if (o != 1 || crop.width) return reorientImage(out, o, crop);
  return Error();
}

Error decodeAvif(Reader& in, Image& out, DecodeProgress& progress) {
  FrameQuery q;
  return decodeAvifFrame(in, out, q, progress);
}

bool isAvif(const uint8_t* h, size_t n) { return hasBrand(h, n, "avif") || hasBrand(h, n, "avis"); }

}  // namespace

const Decoder& avifDecoder() {
  static const FormatDecoder d("avif", isAvif, decodeAvif, decodeAvifFrame);
  return d;
}

}  // namespace glimm
