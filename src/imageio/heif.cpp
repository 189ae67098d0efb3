#include "imageio/heif.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imageio/avif.h"
#include "imageio/bmff.h"
#include "imageio/bmff_items.h"
#include "imageio/exif.h"
#include "imageio/heif_planes.h"
#include "imageio/reader.h"

namespace glimm {
namespace {

// libheif's own cap on either side of an image.
constexpr int kLibraryMaxSide = 32768;

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// libheif's message, without the line break it sometimes ends with (it may
// quote the file's box types).
Error failure(const heif_error& e) {
  std::string s = e.message ? e.message : "unknown error";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return Error(fileText(s, 200));
}

// Samples of more than 8 bits, decoded again as libheif's high-bit-depth
// interleaved RGB(A) at the file's own depth (a 10-bit sample is 0..1023);
// 8-bit files only describe theirs.
Error keepDeepSamples(heif_image_handle* handle, Image& out) {
  const bool alpha = heif_image_handle_has_alpha_channel(handle);
  const uint8_t channels = alpha ? 4 : 3;
  const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
  const bool deep = bits > 8 && bits <= 16;
  if (Error e = allocateSamples(
          out, SampleFormat{channels, static_cast<uint8_t>(deep ? bits : 8), deep ? SampleType::U16 : SampleType::U8}))
    return e;
  if (!deep) return Error();
  heif_image* decoded = nullptr;
  heif_error err =
      heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE, nullptr);
  std::unique_ptr<heif_image, ImageRelease> img(decoded);
  if (err.code) return failure(err);
  if (heif_image_get_width(img.get(), heif_channel_interleaved) != out.width ||
      heif_image_get_height(img.get(), heif_channel_interleaved) != out.height)
    return Error("decoded size differs from the image size");
  int stride = 0;
  const uint8_t* src = heif_image_get_plane_readonly(img.get(), heif_channel_interleaved, &stride);
  const size_t rowBytes = static_cast<size_t>(out.width) * channels * 2;
  if (!src || static_cast<size_t>(stride) < rowBytes) return Error("no pixels decoded");
  for (int64_t y = 0; y < out.height; ++y)
    std::memcpy(out.samples.data.data() + static_cast<size_t>(y) * rowBytes, src + y * stride, rowBytes);
  return Error();
}

// libheif's and libde265's memory beside our raster: the decoded planes of
// the image (for a grid, the canvas the tiles are copied into), taken as
// 4:4:4 since the chroma format is not known before decoding, then the
// 8-bit RGBA image libheif converts them to, which our raster copies last.
// Measured (peak resident memory above a 1x1 decode, release build) with
// 4096x4096 images from heif-enc: 4:2:0 8-bit 139 MiB, with alpha 155 MiB,
// for 64 MiB of output: 4.7 and 5.7 bytes a pixel beside it.
constexpr double kRgbaImage = 4;

// In bytes a pixel of the output (w x h, after cropping).
double workingBytesPerPixel(const heif_image_handle* handle, const PrimaryImage& p, int64_t w, int64_t h) {
  const double sample = heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 2 : 1;
  const double planes = sample * (3 + (p.alpha || heif_image_handle_has_alpha_channel(handle) ? 1 : 0));
  const double decoded = static_cast<double>(p.width) * static_cast<double>(p.height);
  return (planes + kRgbaImage) * decoded / (static_cast<double>(w) * static_cast<double>(h));
}

// The orientation in the image's first Exif item that holds one (bounded in
// size: the file is in memory already, the copy is not).
uint8_t exifItemOrientation(const heif_image_handle& handle) {
  constexpr size_t kMaxExif = size_t{1} << 20;
  heif_item_id ids[8];
  const int n = heif_image_handle_get_list_of_metadata_block_IDs(&handle, "Exif", ids, 8);
  for (int i = 0; i < n; ++i) {
    const size_t size = heif_image_handle_get_metadata_size(&handle, ids[i]);
    if (size == 0 || size > kMaxExif) continue;
    std::vector<uint8_t> exif(size);
    if (heif_image_handle_get_metadata(&handle, ids[i], exif.data()).code) continue;
    if (uint8_t o = exifOrientation(exif.data(), exif.size())) return o;
  }
  return 0;
}

// The image's ICC profile or nclx colour description.
void readColour(const heif_image_handle& handle, ColourDescription& colour) {
  switch (heif_image_handle_get_color_profile_type(&handle)) {
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* nclx = nullptr;
      if (heif_image_handle_get_nclx_color_profile(&handle, &nclx).code || !nclx) return;
      colour.hasCicp = true;
      colour.primaries = static_cast<uint16_t>(nclx->color_primaries);
      colour.transfer = static_cast<uint16_t>(nclx->transfer_characteristics);
      colour.matrix = static_cast<uint16_t>(nclx->matrix_coefficients);
      heif_nclx_color_profile_free(nclx);
      return;
    }
    case heif_color_profile_type_rICC:
    case heif_color_profile_type_prof: {
      const size_t size = heif_image_handle_get_raw_color_profile_size(&handle);
      if (size > kMaxIccBytes) colour.droppedIccBytes = size;
      if (size == 0 || size > kMaxIccBytes) return;
      std::vector<uint8_t> icc(size);
      if (heif_image_handle_get_raw_color_profile(&handle, icc.data()).code == heif_error_Ok)
        colour.icc = std::move(icc);
      return;
    }
    default: return;
  }
}

// The primary image as heif-convert writes it: libheif's YCbCr to RGB with
// the file's matrix and range, irot, imir and clap applied, deeper samples
// reduced to 8 bits by the library. libheif decodes into an image of its own,
// so the rows are copied into ours. EXIF orientation is reported only for
// files with no irot or imir, whose own transforms take its place.
Error decodeHeif(Reader& in, Image& out, DecodeProgress&) {
  std::vector<uint8_t> data;
  if (Error e = readAll(in, UINT64_MAX, data)) return e;
  std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
  if (!ctx) return Error("out of memory");
  // No side longer than an image within the memory budget could have. (This
  // libheif bounds sides only, not areas: the area is checked below, on the
  // handle, before anything is decoded.)
  heif_context_set_maximum_image_size_limit(
      ctx.get(), static_cast<int>(std::min<uint64_t>(kLibraryMaxSide, imageMemoryLimit() / 4)));
  heif_error err = heif_context_read_from_memory_without_copy(ctx.get(), data.data(), data.size(), nullptr);
  if (err.code) return failure(err);
  heif_image_handle* raw = nullptr;
  err = heif_context_get_primary_image_handle(ctx.get(), &raw);
  std::unique_ptr<heif_image_handle, HandleRelease> handle(raw);
  if (err.code) return failure(err);

  // The boxes must agree on what libheif will make (it allocates a grid's
  // canvas at the grid's size, whatever the ispe says), before decoding.
  PrimaryImage primary;
  if (Error e = readPrimaryImage(data.data(), data.size(), primary)) return e;
  // The size after rotation and cropping, which never grows the image.
  const int64_t w = heif_image_handle_get_width(handle.get()), h = heif_image_handle_get_height(handle.get());
  if (std::min(w, h) > std::min(primary.width, primary.height) ||
      std::max(w, h) > std::max(primary.width, primary.height))
    return Error("image size differs from its item's boxes");
  // The planes come with the decode, for an image shown as coded: a
  // rotated, mirrored or cropped one keeps none, and so does a grid, whose
  // first tile is smaller than the image.
  const bool transformed = hasTransformProperty(data.data(), data.size());
  const bool keepsPlanes = primary.tiles == 1 && heif_image_handle_get_ispe_width(handle.get()) == w &&
                           heif_image_handle_get_ispe_height(handle.get()) == h && !transformed;
  // Those planes count before decoding, as 4:4:4: the chroma format is not
  // known until then.
  const double sample = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8 ? 2 : 1;
  const double kept = keepsPlanes ? 3 * sample : 0;
  if (Error e = checkDecodeBudget(w, h, workingBytesPerPixel(handle.get(), primary, w, h) + kept)) return e;
  if (Error e = allocateImage(out, w, h)) return e;
  std::optional<HevcPlaneTap> tap;
  if (keepsPlanes) tap.emplace(ctx.get(), out);
  std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return Error("out of memory");
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  err = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
  std::unique_ptr<heif_image, ImageRelease> img(decoded);
  if (err.code) return failure(err);
  if (heif_image_get_width(img.get(), heif_channel_interleaved) != w ||
      heif_image_get_height(img.get(), heif_channel_interleaved) != h)
    return Error("decoded size differs from the image size");
  int stride = 0;
  const uint8_t* src = heif_image_get_plane_readonly(img.get(), heif_channel_interleaved, &stride);
  if (!src || stride < w * 4) return Error("no pixels decoded");
  for (int64_t y = 0; y < h; ++y) std::memcpy(out.row(y), src + y * stride, out.stride());
  img.reset();
  if (!transformed) out.meta.exifOrientation = exifItemOrientation(*handle);
  // The container's colr box, when it has one, is what libheif converts by.
  heif_color_profile_nclx* nclx = nullptr;
  if (out.planes.present() && !heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code && nclx) {
    out.planes.matrix = static_cast<YCbCrMatrix>(nclx->matrix_coefficients);
    out.planes.fullRange = nclx->full_range_flag != 0;
  }
  heif_nclx_color_profile_free(nclx);
  readColour(*handle, out.meta.colour);
  return keepDeepSamples(handle.get(), out);
}

bool isHeif(const uint8_t* h, size_t n) {
  if (avifDecoder().matches(h, n)) return false;  // AVIF files carry HEIF brands too (mif1)
  for (const char* b : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"})
    if (hasBrand(h, n, b)) return true;
  return false;
}

}  // namespace

const Decoder& heifDecoder() {
  static const FormatDecoder d("heif", isHeif, decodeHeif);
  return d;
}

}  // namespace glimm
