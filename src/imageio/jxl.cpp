#include "imageio/jxl.h"

#include <jxl/decode.h>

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

// The first frame as djxl writes it to an 8-bit PNG: the library's own
// conversion to 8 bits and its orientation applied, alpha unpremultiplied,
// written straight into our buffer.
Error decodeJxl(Reader& in, Image& out, DecodeProgress&) {
  std::vector<uint8_t> data;
  if (Error e = readAll(in, UINT64_MAX, data)) return e;
  std::unique_ptr<JxlDecoder, DecoderDestroy> dec(JxlDecoderCreate(nullptr));
  if (!dec) return Error("out of memory");
  JxlDecoder* d = dec.get();
  if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(d, data.data(), data.size()) != JXL_DEC_SUCCESS)
    return Error("decoder set-up failed");
  // The input is left open: at its end the library then asks for more, which
  // tells a truncated file from a damaged one.

  const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  for (;;) {
    switch (JxlDecoderProcessInput(d)) {
      case JXL_DEC_BASIC_INFO: {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) return Error("invalid header");
        // The stored size; orientations 5 to 8 turn it a quarter.
        int64_t w = info.xsize, h = info.ysize;
        if (info.orientation >= JXL_ORIENT_TRANSPOSE) std::swap(w, h);
        if (Error e = allocateImage(out, w, h)) return e;
        break;
      }
      case JXL_DEC_COLOR_ENCODING: {
        // The profile of the pixels as delivered, which for XYB-coded images
        // libjxl chooses: always available as ICC.
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(d, &format, JXL_COLOR_PROFILE_TARGET_DATA, &size) == JXL_DEC_SUCCESS &&
            size > 0 && size <= kMaxIccBytes) {
          std::vector<uint8_t> icc(size);
          if (JxlDecoderGetColorAsICCProfile(d, &format, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(), size) ==
              JXL_DEC_SUCCESS)
            out.meta.colour.icc = std::move(icc);
        }
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        size_t size = 0;
        if (JxlDecoderImageOutBufferSize(d, &format, &size) != JXL_DEC_SUCCESS || size != out.pixels.size())
          return Error("frame size differs from the image size");
        if (JxlDecoderSetImageOutBuffer(d, &format, out.pixels.data(), size) != JXL_DEC_SUCCESS)
          return Error("unsupported pixel format");
        break;
      }
      case JXL_DEC_FULL_IMAGE:  // the first frame is all that is shown
        return Error();
      case JXL_DEC_NEED_MORE_INPUT: return Error("truncated file");
      case JXL_DEC_SUCCESS: return Error("no image");
      default: return Error("invalid or unsupported data");
    }
  }
}

bool isJxl(const uint8_t* h, size_t n) {
  return (n >= 2 && h[0] == 0xFF && h[1] == 0x0A) ||
         (n >= sizeof kContainer && std::memcmp(h, kContainer, sizeof kContainer) == 0);
}

}  // namespace

const Decoder& jxlDecoder() {
  static const FormatDecoder d("jxl", isJxl, decodeJxl);
  return d;
}

}  // namespace glimm
