#include "imageio/webp.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imageio/canvas.h"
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
// 144.5 MiB, lossy without 64.5 MiB, for 64 MiB of output. A blended frame
// after the first keeps the canvas under it aside too (4 bytes a pixel).
constexpr double kLosslessWorking = 4, kLossyAlphaWorking = 5, kLossyWorking = 0, kBlendWorking = 4;

// The RIFF chunk read whole and parsed as far as it goes.
struct Parsed {
  std::vector<uint8_t> data;
  std::unique_ptr<WebPDemuxer, DemuxDelete> demux;
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  int64_t width = 0, height = 0;  // the canvas
};

Error parse(Reader& in, Parsed& p) {
  uint8_t riff[kRiffHeader];
  if (in.read(riff, sizeof riff) != sizeof riff) return Error("truncated file");
  uint64_t riffSize = riff[4] | riff[5] << 8 | riff[6] << 16 | uint64_t{riff[7]} << 24;
  if (!in.seek(0)) return Error("read error");
  // Bytes after the RIFF chunk are not part of the image.
  if (Error e = readAll(in, kRiffHeader + riffSize + (riffSize & 1), p.data)) return e;
  WebPData whole = {p.data.data(), p.data.size()};
  p.demux.reset(WebPDemuxPartial(&whole, &p.state));
  const bool cut = p.data.size() < kRiffHeader + riffSize;
  if (!p.demux || p.state == WEBP_DEMUX_PARSE_ERROR) return Error(cut ? "truncated file" : "invalid file structure");
  if (p.state == WEBP_DEMUX_PARSING_HEADER) return Error("truncated file");
  p.width = WebPDemuxGetI(p.demux.get(), WEBP_FF_CANVAS_WIDTH);
  p.height = WebPDemuxGetI(p.demux.get(), WEBP_FF_CANVAS_HEIGHT);
  return Error();
}

// Where a frame sits and how it joins the canvas (frame numbers from 0).
struct Placement {
  int64_t x = 0, y = 0, width = 0, height = 0;
  bool complete = false, hasAlpha = false, blend = false, disposeBackground = false;
  int64_t durationMs = 0;
  WebPData bits = {};
};

Placement placementOf(const WebPIterator& it) {
  return Placement{it.x_offset,
                   it.y_offset,
                   it.width,
                   it.height,
                   it.complete != 0,
                   it.has_alpha != 0,
                   it.blend_method == WEBP_MUX_BLEND,
                   it.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND,
                   it.duration,
                   it.fragment};
}

// The placements of frames 0 to last (fewer when the file has fewer).
std::vector<Placement> placements(const Parsed& p, int64_t last) {
  std::vector<Placement> out;
  WebPIterator it;
  if (!WebPDemuxGetFrame(p.demux.get(), 1, &it)) return out;
  do out.push_back(placementOf(it));
  while (static_cast<int64_t>(out.size()) <= last && WebPDemuxNextFrame(&it));
  WebPDemuxReleaseIterator(&it);
  return out;
}

// Decodes the frame's bitstream straight into the canvas at its offset.
Error decodeInto(const Placement& f, Image& out) {
  if (!f.complete) return Error("truncated file");
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Error("library version mismatch");
  if (VP8StatusCode s = WebPGetFeatures(f.bits.bytes, f.bits.size, &config.input)) return Error(statusText(s));
  if (config.input.width != f.width || config.input.height != f.height || f.x + f.width > out.width ||
      f.y + f.height > out.height)
    return Error("frame does not fit its canvas");
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.row(f.y) + f.x * 4;
  config.output.u.RGBA.stride = static_cast<int>(out.stride());
  config.output.u.RGBA.size = out.pixels.size() - static_cast<size_t>(out.row(f.y) + f.x * 4 - out.pixels.data());
  if (VP8StatusCode s = WebPDecode(f.bits.bytes, f.bits.size, &config)) return Error(statusText(s));
  return Error();
}

void clearRect(Image& out, const Placement& f) {
  for (int64_t y = f.y; y < f.y + f.height; ++y) std::memset(out.row(y) + f.x * 4, 0, static_cast<size_t>(f.width) * 4);
}

// The file's EXIF orientation and colour profile, which hold for every frame.
void readMeta(const Parsed& p, Image& out) {
  WebPChunkIterator exif;
  if (WebPDemuxGetChunk(p.demux.get(), "EXIF", 1, &exif)) {
    out.meta.exifOrientation = exifOrientation(exif.chunk.bytes, exif.chunk.size);
    WebPDemuxReleaseChunkIterator(&exif);
  }
  WebPChunkIterator icc;
  if (WebPDemuxGetChunk(p.demux.get(), "ICCP", 1, &icc)) {
    out.meta.colour.setIcc(icc.chunk.bytes, icc.chunk.size);
    WebPDemuxReleaseChunkIterator(&icc);
  }
}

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

// One channel of a non-premultiplied "src over dst", in libwebp's animation
// decoder's integer arithmetic, so frames equal what it gives.
uint8_t blendChannel(uint32_t src, uint32_t srcA, uint32_t dst, uint32_t dstA, uint32_t scale) {
  return static_cast<uint8_t>(((src * srcA + dst * dstA) * scale) >> 24);
}

void blendPixel(uint8_t* px, const uint8_t* under) {
  const uint32_t srcA = px[3];
  if (srcA == 255) return;
  if (srcA == 0) {
    std::memcpy(px, under, 4);
    return;
  }
  const uint32_t dstA = (under[3] * (256 - srcA)) >> 8;
  const uint32_t a = srcA + dstA, scale = (1u << 24) / a;
  for (int c = 0; c < 3; ++c) px[c] = blendChannel(px[c], srcA, under[c], dstA, scale);
  px[3] = static_cast<uint8_t>(a);
}

// A key frame starts from a transparent canvas and is never blended: the
// first frame, a full-canvas frame that covers all below it, and a frame
// after one disposed to background that left the canvas clear.
bool isKeyFrame(const Placement& f, const Placement* prev, bool prevKey, const Image& out) {
  auto full = [&](const Placement& p) { return p.width == out.width && p.height == out.height; };
  if (!prev) return true;
  if ((!f.hasAlpha || !f.blend) && full(f)) return true;
  return prev->disposeBackground && (full(*prev) || prevKey);
}

// Frame q.index on its canvas, as libwebp's animation decoder composites it:
// from the last key frame at or before it, or from q.before (the frame
// before, as shown) when it is not a key frame itself. Only the frame's
// rectangle of the canvas below it is kept aside for blending.
Error decodeWebpFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress&) {
  Parsed p;
  if (Error e = parse(in, p)) return e;
  const int64_t count = WebPDemuxGetI(p.demux.get(), WEBP_FF_FRAME_COUNT);
  q.count = count;
  const int64_t want = q.index;
  const std::vector<Placement> frames = want < count ? placements(p, want) : std::vector<Placement>();
  if (static_cast<int64_t>(frames.size()) <= want) {
    if (want == 0) return Error(p.state == WEBP_DEMUX_DONE ? "no image" : "truncated file");
    return noSuchFrame(want, count);
  }
  const Placement& f = frames.back();
  q.delayMs = count > 1 ? f.durationMs : 0;
  // A file cut after a complete first frame still shows that frame.
  if (!f.complete) return Error("truncated file");
  if (f.x + f.width > p.width || f.y + f.height > p.height) return Error("frame does not fit its canvas");
  WebPBitstreamFeatures features;
  if (VP8StatusCode s = WebPGetFeatures(f.bits.bytes, f.bits.size, &features)) return Error(statusText(s));
  const double perFramePixel = (features.format == 2 ? kLosslessWorking
                                : features.has_alpha ? kLossyAlphaWorking
                                                     : kLossyWorking) +
                               (want > 0 && f.blend ? kBlendWorking : 0);
  // A lossy frame filling its canvas keeps its 4:2:0 planes (1.5 B/px) and,
  // while the raster is made, its alpha plane (1 B/px), when it is decoded
  // on its own (a key frame).
  const bool fills = f.x == 0 && f.y == 0 && f.width == p.width && f.height == p.height;
  const bool lossyPlanes = features.format == 1 && fills;
  const double kept = lossyPlanes ? 1.5 + (features.has_alpha ? 1 : 0) : 0;
  const double working = perFramePixel * static_cast<double>(f.width) * static_cast<double>(f.height) /
                             (static_cast<double>(p.width) * static_cast<double>(p.height)) +
                         kept;
  if (Error e = checkDecodeBudget(p.width, p.height, working)) return e;
  // Transparent black as allocated, never touched where no frame draws (a
  // canvas may be far larger than its frames).
  if (Error e = allocateImage(out, p.width, p.height, true)) return e;
  const Rect whole = out.written;
  out.written = Rect();  // grown by each frame drawn

  // Key frames up to the one wanted, from their placements alone.
  std::vector<bool> key(frames.size());
  int64_t from = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    key[i] = isKeyFrame(frames[i], i ? &frames[i - 1] : nullptr, i && key[i - 1], out);
    if (key[i]) from = static_cast<int64_t>(i);
  }
  // A frame that leaves part of its canvas transparent makes the image RGBA.
  out.samples.format.channels = features.has_alpha || !fills ? 4 : 3;
  if (lossyPlanes && from == want) {
    out.written = whole;
    if (Error e = decodeLossy(f.bits, features.has_alpha, out)) return e;
    readMeta(p, out);
    return Error();
  }
  const bool resume = from < want && q.before && q.before->width == out.width && q.before->height == out.height;
  if (resume) {
    copyCanvas(*q.before, out);
    from = want;
  }
  std::vector<uint8_t> under;
  for (int64_t i = from; i <= want; ++i) {
    const Placement& fr = frames[static_cast<size_t>(i)];
    out.written = out.written.unitedWith(Rect{fr.x, fr.y, fr.width, fr.height});
    if (key[static_cast<size_t>(i)]) {  // only ever the first, on the fresh canvas
      if (Error e = decodeInto(fr, out)) return e;
      continue;
    }
    if (frames[static_cast<size_t>(i - 1)].disposeBackground) clearRect(out, frames[static_cast<size_t>(i - 1)]);
    const size_t rowBytes = static_cast<size_t>(fr.width) * 4;
    if (fr.blend) {
      under.resize(rowBytes * static_cast<size_t>(fr.height));
      for (int64_t y = 0; y < fr.height; ++y)
        std::memcpy(under.data() + static_cast<size_t>(y) * rowBytes, out.row(fr.y + y) + fr.x * 4, rowBytes);
    }
    if (Error e = decodeInto(fr, out)) return e;
    if (!fr.blend) continue;
    // Where the frame before was disposed to background the frame stays as
    // decoded: the library blends only outside that rectangle.
    const Placement& prev = frames[static_cast<size_t>(i - 1)];
    auto cleared = [&](int64_t cx, int64_t cy) {
      return prev.disposeBackground && cx >= prev.x && cx < prev.x + prev.width && cy >= prev.y &&
             cy < prev.y + prev.height;
    };
    for (int64_t y = 0; y < fr.height; ++y) {
      uint8_t* px = out.row(fr.y + y) + fr.x * 4;
      const uint8_t* below = under.data() + static_cast<size_t>(y) * rowBytes;
      for (int64_t x = 0; x < fr.width; ++x)
        if (!cleared(fr.x + x, fr.y + y)) blendPixel(px + x * 4, below + x * 4);
    }
  }
  readMeta(p, out);
  return Error();
}

// The file's first frame on its canvas, as libwebp's animation decoder shows
// it (and dwebp, for a still image).
Error decodeWebp(Reader& in, Image& out, DecodeProgress& progress) {
  FrameQuery q;
  return decodeWebpFrame(in, out, q, progress);
}

bool isWebp(const uint8_t* h, size_t n) {
  return n >= 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0;
}

}  // namespace

const Decoder& webpDecoder() {
  static const FormatDecoder d("webp", isWebp, decodeWebp, decodeWebpFrame);
  return d;
}

}  // namespace glimm
