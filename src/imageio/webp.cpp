#include "imageio/webp.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imageio/exif.h"
#include "imageio/reader.h"
#include "imageio/webp_rgb.h"

namespace glimm {
namespace {

constexpr uint64_t kRiffHeader = 8;  // "RIFF" and the size of what follows

struct DemuxDelete {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

std::string statusText(VP8StatusCode s) {
  switch (s) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "truncated file";
    default: return "invalid bitstream";
  }
}

// libwebp's own memory beside our rows, in bytes a pixel of the frame. The
// lossless decoder holds the whole frame as 32-bit ARGB before converting
// rows out; the lossy one holds a few macroblock rows, and for alpha a plane
// of one byte a pixel plus, while decoding it, the lossless decoder's ARGB.
// Measured (peak resident memory above a 1x1 decode, release build) with
// 4096x4096 frames from cwebp: lossless RGBA 128.5 MiB, lossy with alpha
// 144.5 MiB, lossy without 64.5 MiB, for 64 MiB of output.
constexpr double kLosslessWorking = 4, kLossyAlphaWorking = 5, kLossyWorking = 0;

// A lossy frame that fills its canvas, decoded once to its Y'CbCr planes
// (4:2:0, limited-range BT.601, as VP8 always is) and alpha; the raster is
// made from them as libwebp makes its RGBA (webp_rgb.h). The budget, with
// the planes and the alpha kept, is checked before.
Error decodeLossy(const WebPData& bits, bool hasAlpha, Image& out) {
  if (Error e = allocatePlanes(out, 8, 1, 1, false)) return e;
  Planes& p = out.planes;
  p.fullRange = false;
  p.matrix = YCbCrMatrix::BT601;
  PixelBuffer alpha;
  if (hasAlpha && !alpha.allocate(p.y.data.size())) return Error::resource("out of memory");
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Error("library version mismatch");
  config.output.colorspace = hasAlpha ? MODE_YUVA : MODE_YUV;
  config.output.is_external_memory = 1;
  WebPYUVABuffer& b = config.output.u.YUVA;
  b.y = p.y.data.data();
  b.y_stride = static_cast<int>(p.y.width);
  b.y_size = p.y.data.size();
  b.u = p.cb.data.data();
  b.v = p.cr.data.data();
  b.u_stride = b.v_stride = static_cast<int>(p.cb.width);
  b.u_size = b.v_size = p.cb.data.size();
  b.a = alpha.data();
  b.a_stride = hasAlpha ? static_cast<int>(p.y.width) : 0;
  b.a_size = alpha.size();
  if (VP8StatusCode s = WebPDecode(bits.bytes, bits.size, &config)) return Error(statusText(s));
  webpPlanesToRgba(p, alpha.data(), out);
  return Error();
}

// The file's first frame on its canvas, as libwebp's animation decoder shows
// it (and dwebp, for a still image): decoded straight into our rows at the
// frame's offset, the rest of the canvas transparent black as allocated,
// never touched (a canvas may be far larger than its frames).
Error decodeWebp(Reader& in, Image& out, DecodeProgress&) {
  uint8_t riff[kRiffHeader];
  if (in.read(riff, sizeof riff) != sizeof riff) return Error("truncated file");
  uint64_t riffSize = riff[4] | riff[5] << 8 | riff[6] << 16 | uint64_t{riff[7]} << 24;
  std::vector<uint8_t> data;
  if (!in.seek(0)) return Error("read error");
  // Bytes after the RIFF chunk are not part of the image.
  if (Error e = readAll(in, kRiffHeader + riffSize + (riffSize & 1), data)) return e;

  WebPData whole = {data.data(), data.size()};
  WebPDemuxState state;
  std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemuxPartial(&whole, &state));
  const bool cut = data.size() < kRiffHeader + riffSize;
  if (!demux || state == WEBP_DEMUX_PARSE_ERROR) return Error(cut ? "truncated file" : "invalid file structure");
  if (state == WEBP_DEMUX_PARSING_HEADER) return Error("truncated file");
  WebPIterator frame;
  // A file cut after a complete first frame still shows that frame.
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
    return Error(state == WEBP_DEMUX_DONE ? "no image" : "truncated file");
  const int complete = frame.complete;
  const WebPData bits = frame.fragment;
  const int64_t fx = frame.x_offset, fy = frame.y_offset, fw = frame.width, fh = frame.height;
  WebPDemuxReleaseIterator(&frame);
  if (!complete) return Error("truncated file");

  int64_t cw = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH), ch = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Error("library version mismatch");
  if (VP8StatusCode s = WebPGetFeatures(bits.bytes, bits.size, &config.input)) return Error(statusText(s));
  if (config.input.width != fw || config.input.height != fh || fx + fw > cw || fy + fh > ch)
    return Error("frame does not fit its canvas");
  // A frame that leaves part of its canvas transparent makes the image RGBA.
  const bool fills = fx == 0 && fy == 0 && fw == cw && fh == ch;
  const bool lossyPlanes = config.input.format == 1 && fills;
  const double perFramePixel = config.input.format == 2 ? kLosslessWorking
                               : config.input.has_alpha ? kLossyAlphaWorking
                                                        : kLossyWorking;
  // A lossy frame filling its canvas keeps its 4:2:0 planes (1.5 B/px) and,
  // while the raster is made, its alpha plane (1 B/px).
  const double kept = lossyPlanes ? 1.5 + (config.input.has_alpha ? 1 : 0) : 0;
  const double working = perFramePixel * static_cast<double>(fw) * static_cast<double>(fh) /
                             (static_cast<double>(cw) * static_cast<double>(ch)) +
                         kept;
  if (Error e = checkDecodeBudget(cw, ch, working)) return e;
  if (Error e = allocateImage(out, cw, ch, true)) return e;
  out.samples.format.channels = config.input.has_alpha || !fills ? 4 : 3;

  if (lossyPlanes) {
    if (Error e = decodeLossy(bits, config.input.has_alpha, out)) return e;
  } else {
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.row(fy) + fx * 4;
    config.output.u.RGBA.stride = static_cast<int>(out.stride());
    config.output.u.RGBA.size = out.pixels.size() - static_cast<size_t>(out.row(fy) + fx * 4 - out.pixels.data());
    if (VP8StatusCode s = WebPDecode(bits.bytes, bits.size, &config)) return Error(statusText(s));
  }
  WebPChunkIterator exif;
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &exif)) {
    out.meta.exifOrientation = exifOrientation(exif.chunk.bytes, exif.chunk.size);
    WebPDemuxReleaseChunkIterator(&exif);
  }
  WebPChunkIterator icc;
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &icc)) {
    out.meta.colour.setIcc(icc.chunk.bytes, icc.chunk.size);
    WebPDemuxReleaseChunkIterator(&icc);
  }

  return Error();
}

bool isWebp(const uint8_t* h, size_t n) {
  return n >= 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0;
}

}  // namespace

const Decoder& webpDecoder() {
  static const FormatDecoder d("webp", isWebp, decodeWebp);
  return d;
}

}  // namespace glimm
