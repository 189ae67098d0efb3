#include "imageio/jxl.h"

#include <jxl/decode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imageio/reader.h"

namespace glimm {
namespace {

constexpr uint8_t kContainer[12] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

struct DecoderDestroy {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};

// What the codestream says its samples are: floats when it stores them so
// or deeper than 16 bits, else integers of its depth; channels as coded
// (grey stays one).
SampleFormat describe(const JxlBasicInfo& info) {
  const auto channels = static_cast<uint8_t>(info.num_color_channels + (info.alpha_bits > 0 ? 1 : 0));
  if (info.exponent_bits_per_sample > 0 || info.bits_per_sample > 16)
    return SampleFormat{channels, 32, SampleType::F32};
  const auto bits = static_cast<uint8_t>(info.bits_per_sample);
  return SampleFormat{channels, bits, bits > 8 ? SampleType::U16 : SampleType::U8};
}

// libjxl's memory beside our buffer, in bytes a pixel. A lossy (VarDCT,
// XYB) frame keeps its dequantised planes; a lossless one (the file's own
// colour space) may hold every channel of the frame as 32-bit integers.
// Measured (peak resident memory above a 1x1 decode, release build) with
// files from cjxl: a solid 8192x8192 lossy 425 MiB and lossless 1031 MiB
// for 256 MiB of output (2.6 and 12.1 bytes a pixel beside it, the latter
// of three channels), a 4096x4096 gradient lossy 92.5 MiB for 64 MiB (1.8).
constexpr double kVarDctWorking = 2.6, kModularPerChannel = 4.1;

// The frames an animation shows (coalesced), from their headers alone: no
// pixel is decoded. Whatever the data holds after a fault is not counted.
int64_t countFrames(const std::vector<uint8_t>& data) {
  std::unique_ptr<JxlDecoder, DecoderDestroy> dec(JxlDecoderCreate(nullptr));
  if (!dec || JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_FRAME) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), data.data(), data.size()) != JXL_DEC_SUCCESS)
    return 0;
  JxlDecoderCloseInput(dec.get());
  int64_t n = 0;
  while (JxlDecoderProcessInput(dec.get()) == JXL_DEC_FRAME) ++n;
  return n;
}

// Runs the decoder to frame q.index's pixels, which go to `buffer` in
// `format`; the basic info is kept in `info`. Allocates the image, and
// fills in the count and delay, when `allocate`.
Error decodeFrame(JxlDecoder* d, const std::vector<uint8_t>& data, const JxlPixelFormat& format, uint8_t* buffer,
                  size_t size, Image& out, JxlBasicInfo& info, FrameQuery& q, bool allocate) {
  for (;;) {
    switch (JxlDecoderProcessInput(d)) {
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) return Error("invalid header");
        if (!allocate) break;
        // The stored size; orientations 5 to 8 turn it a quarter.
        int64_t w = info.xsize, h = info.ysize;
        if (info.orientation >= JXL_ORIENT_TRANSPOSE) std::swap(w, h);
        const double working = info.uses_original_profile
                                   ? kModularPerChannel * (info.num_color_channels + info.num_extra_channels)
                                   : kVarDctWorking;
        if (Error e = checkDecodeBudget(w, h, working)) return e;
        if (Error e = allocateImage(out, w, h)) return e;
        buffer = out.pixels.data();
        size = out.pixels.size();
        if (!info.have_animation) q.count = 1;
        break;
      }
      case JXL_DEC_COLOR_ENCODING: {
        // The profile of the 8-bit pixels as delivered, which for XYB-coded
        // images libjxl chooses: always available as ICC. The deep pass's
        // profile describes other samples.
        if (!allocate) break;
        size_t iccSize = 0;
        if (JxlDecoderGetICCProfileSize(d, &format, JXL_COLOR_PROFILE_TARGET_DATA, &iccSize) == JXL_DEC_SUCCESS &&
            iccSize > kMaxIccBytes) {
          out.meta.colour.droppedIccBytes = iccSize;
        } else if (iccSize > 0) {
          std::vector<uint8_t> icc(iccSize);
          if (JxlDecoderGetColorAsICCProfile(d, &format, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(), iccSize) ==
              JXL_DEC_SUCCESS)
            out.meta.colour.icc = std::move(icc);
        }
        break;
      }
      case JXL_DEC_FRAME: {
        JxlFrameHeader header;
        if (allocate && info.have_animation && info.animation.tps_numerator &&
            JxlDecoderGetFrameHeader(d, &header) == JXL_DEC_SUCCESS)
          q.delayMs = static_cast<int64_t>(uint64_t{header.duration} * 1000 * info.animation.tps_denominator /
                                           info.animation.tps_numerator);
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        size_t need = 0;
        if (JxlDecoderImageOutBufferSize(d, &format, &need) != JXL_DEC_SUCCESS || need != size)
          return Error("frame size differs from the image size");
        if (JxlDecoderSetImageOutBuffer(d, &format, buffer, size) != JXL_DEC_SUCCESS)
          return Error("unsupported pixel format");
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        if (q.count <= 0) q.count = countFrames(data);
        return Error();
      case JXL_DEC_NEED_MORE_INPUT: return Error("truncated file");
      case JXL_DEC_SUCCESS:
        if (q.index == 0) return Error("no image");
        return noSuchFrame(q.index, q.count > 0 ? q.count : countFrames(data));
      default: return Error("invalid or unsupported data");
    }
  }
}

// Frame q.index as djxl writes it to an 8-bit PNG: the frames an animation
// shows, blended by the library, its own conversion to 8 bits and its
// orientation applied, alpha unpremultiplied, written straight into our
// buffer. A plain decode shows the first. Deeper samples are decoded a
// second time, as integers at the stored depth (a 10-bit sample is
// 0..1023) or floats.
Error decodeJxlFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress&) {
  std::vector<uint8_t> data;
  if (Error e = readAll(in, UINT64_MAX, data)) return e;
  std::unique_ptr<JxlDecoder, DecoderDestroy> dec(JxlDecoderCreate(nullptr));
  if (!dec) return Error("out of memory");
  JxlDecoder* d = dec.get();
  auto start = [&] {
    if (JxlDecoderSubscribeEvents(
            d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d, data.data(), data.size()) != JXL_DEC_SUCCESS)
      return false;
    if (q.index > 0) JxlDecoderSkipFrames(d, static_cast<size_t>(q.index));
    return true;
  };
  // The input is left open: at its end the library then asks for more, which
  // tells a truncated file from a damaged one.
  if (!start()) return Error("decoder set-up failed");
  JxlBasicInfo info{};
  if (Error e = decodeFrame(d, data, {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0}, nullptr, 0, out, info, q, true))
    return e;
  const SampleFormat f = describe(info);
  if (Error e = allocateSamples(out, f)) return e;
  if (!out.samples.stored()) return Error();
  JxlDecoderRewind(d);
  if (!start()) return Error("decoder set-up failed");
  // Integers narrower than 16 bits come as floats and are scaled back to
  // their stored values: this libjxl's 16-bit output of them is neither
  // those nor scaled to 16 bits.
  const bool narrow = f.type == SampleType::U16 && f.bits < 16;
  const bool floats = f.type == SampleType::F32 || narrow;
  const JxlPixelFormat deep = {f.channels, floats ? JXL_TYPE_FLOAT : JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
  const size_t count = out.samples.data.size() / f.bytesPerSample();
  std::vector<float> scratch(narrow ? count : 0);
  uint8_t* to = narrow ? reinterpret_cast<uint8_t*>(scratch.data()) : out.samples.data.data();
  if (Error e = decodeFrame(d, data, deep, to, count * (floats ? 4 : 2), out, info, q, false)) return e;
  if (narrow) {
    const float top = static_cast<float>((1u << f.bits) - 1);
    auto* s = reinterpret_cast<uint16_t*>(out.samples.data.data());
    for (size_t i = 0; i < count; ++i)
      s[i] = static_cast<uint16_t>(std::lround(std::clamp(scratch[i], 0.0f, 1.0f) * top));
  }
  return Error();
}

Error decodeJxl(Reader& in, Image& out, DecodeProgress& progress) {
  FrameQuery q;
  q.count = 1;  // not counted
  return decodeJxlFrame(in, out, q, progress);
}

bool isJxl(const uint8_t* h, size_t n) {
  return (n >= 2 && h[0] == 0xFF && h[1] == 0x0A) ||
         (n >= sizeof kContainer && std::memcmp(h, kContainer, sizeof kContainer) == 0);
}

}  // namespace

const Decoder& jxlDecoder() {
  static const FormatDecoder d("jxl", isJxl, decodeJxl, decodeJxlFrame);
  return d;
}

}  // namespace glimm
