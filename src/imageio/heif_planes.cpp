#include "imageio/heif_planes.h"

#include <libde265/de265.h>
#include <libheif/heif_plugin.h>

#include <cstring>
#include <mutex>

namespace glimm {
namespace {

// The image the next decoded picture's planes go to. libheif may run its
// decoder on a thread of its own, so this is one pointer for the process,
// held by one HevcPlaneTap at a time.
std::mutex targetLock;
Image* target = nullptr;

constexpr heif_error kOk = {heif_error_Ok, heif_suberror_Unspecified, "Success"};

heif_error failure(const char* text) { return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, text}; }

struct Hevc {
  de265_decoder_context* ctx;
};

const char* pluginName() { return "libde265 with planes"; }

// Above libheif's own decoders (100).
int supports(heif_compression_format f) { return f == heif_compression_HEVC ? 200 : 0; }

heif_error newDecoder(void** d) {
  de265_decoder_context* ctx = de265_new_decoder();
  if (!ctx) return failure("out of memory");
  *d = new Hevc{ctx};
  return kOk;
}

void freeDecoder(void* d) {
  auto* h = static_cast<Hevc*>(d);
  de265_free_decoder(h->ctx);
  delete h;
}

void setStrict(void* d, int flag) {
  de265_set_parameter_bool(static_cast<Hevc*>(d)->ctx, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, flag);
}

// libheif hands over NAL units each behind a 4-byte big-endian length.
heif_error pushData(void* d, const void* data, size_t size) {
  auto* h = static_cast<Hevc*>(d);
  const auto* p = static_cast<const uint8_t*>(data);
  size_t at = 0;
  while (at < size) {
    if (size - at < 4) return failure("insufficient data");
    const uint32_t n = static_cast<uint32_t>(p[at] << 24 | p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3]);
    at += 4;
    if (n > size - at) return failure("NAL size exceeds the data");
    de265_push_NAL(h->ctx, p + at, static_cast<int>(n), 0, nullptr);
    at += n;
  }
  return kOk;
}

// Copies the picture's planes, from its top-left corner, to the target
// image, once.
void keepPlanes(const de265_image* img) {
  Image& out = *target;
  target = nullptr;
  const de265_chroma cf = de265_get_chroma_format(img);
  const int bits = de265_get_bits_per_pixel(img, 0);
  const bool mono = cf == de265_chroma_mono;
  const uint8_t sx = cf == de265_chroma_420 || cf == de265_chroma_422, sy = cf == de265_chroma_420;
  // Encoders pad odd sizes to whole chroma samples; libheif cuts the
  // picture down to the image's size from the top-left, as this does.
  if (de265_get_image_width(img, 0) < out.width || de265_get_image_height(img, 0) < out.height) return;
  for (int c = 1; c < (mono ? 1 : 3); ++c)
    if (de265_get_bits_per_pixel(img, c) != bits) return;
  if (bits < 1 || bits > 16 || allocatePlanes(out, static_cast<uint8_t>(bits), sx, sy, mono)) {
    out.planes = Planes();
    return;
  }
  Planes& p = out.planes;
  p.fullRange = de265_get_image_full_range_flag(img) != 0;
  p.matrix = static_cast<YCbCrMatrix>(de265_get_image_matrix_coefficients(img));
  Plane* planes[3] = {&p.y, &p.cb, &p.cr};
  for (int c = 0; c < (mono ? 1 : 3); ++c) {
    Plane& t = *planes[c];
    int stride = 0;
    const uint8_t* src = de265_get_image_plane(img, c, &stride);
    const size_t rowBytes = static_cast<size_t>(t.width) * p.bytesPerSample();
    if (!src || de265_get_image_width(img, c) < t.width || de265_get_image_height(img, c) < t.height) {
      out.planes = Planes();
      return;
    }
    for (int64_t y = 0; y < t.height; ++y)
      std::memcpy(t.data.data() + static_cast<size_t>(y) * rowBytes, src + y * stride, rowBytes);
  }
}

// The picture as libheif's libde265 decoder gives it: Y'CbCr planes of the
// decoded depth at the conformance window's size.
heif_error toHeifImage(const de265_image* img, heif_image** out) {
  const de265_chroma cf = de265_get_chroma_format(img);
  heif_image* h = nullptr;
  const heif_colorspace space = cf == de265_chroma_mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr;
  heif_error e = heif_image_create(de265_get_image_width(img, 0), de265_get_image_height(img, 0), space,
                                   static_cast<heif_chroma>(cf), &h);
  if (e.code) return e;
  const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  for (int c = 0; c < (cf == de265_chroma_mono ? 1 : 3); ++c) {
    const int bpp = de265_get_bits_per_pixel(img, c);
    int stride = 0;
    const uint8_t* src = de265_get_image_plane(img, c, &stride);
    const int w = de265_get_image_width(img, c), hh = de265_get_image_height(img, c);
    if (w <= 0 || hh <= 0 || !src) {
      heif_image_release(h);
      return failure("invalid image size");
    }
    if ((e = heif_image_add_plane(h, channels[c], w, hh, bpp)).code) {
      heif_image_release(h);
      return e;
    }
    int dstStride = 0;
    uint8_t* dst = heif_image_get_plane(h, channels[c], &dstStride);
    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>((bpp + 7) / 8);
    for (int y = 0; y < hh; ++y) std::memcpy(dst + y * dstStride, src + y * stride, rowBytes);
  }
  *out = h;
  return kOk;
}

heif_error decodeImage(void* d, heif_image** out) {
  auto* h = static_cast<Hevc*>(d);
  de265_flush_data(h->ctx);
  *out = nullptr;
  heif_error result = kOk;
  int more = 0;
  do {
    more = 0;
    if (de265_decode(h->ctx, &more) != DE265_OK) break;
    const de265_image* img = de265_get_next_picture(h->ctx);
    if (!img) continue;
    if (*out) heif_image_release(*out);
    *out = nullptr;
    result = toHeifImage(img, out);
    if (result.code) return result;
    if (target) keepPlanes(img);
    de265_release_next_picture(h->ctx);
  } while (more);
  return result;
}

const heif_decoder_plugin plugin = {
    2, pluginName, nullptr, nullptr, supports, newDecoder, freeDecoder, pushData, decodeImage, setStrict, nullptr,
};

}  // namespace

HevcPlaneTap::HevcPlaneTap(heif_context* ctx, Image& out) {
  targetLock.lock();
  target = &out;
  heif_register_decoder(ctx, &plugin);
}

HevcPlaneTap::~HevcPlaneTap() {
  target = nullptr;
  targetLock.unlock();
}

}  // namespace glimm
