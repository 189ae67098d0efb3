#include "imageio/png.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "imageio/exif.h"

namespace glimm {
namespace {

// Ancillary chunks (text, ICC, EXIF) are read only for what they say: cap what the library may
// read or inflate for any one of them and for all together, so a hostile file
// cannot balloon memory. Image data (IDAT) is streamed and not affected.
constexpr size_t kChunkSizeLimit = size_t{16} << 20;
constexpr size_t kChunkCacheLimit = size_t{16} << 20;
// The largest width or height PNG allows.
constexpr uint32_t kMaxSide = 0x7FFFFFFF;

int readFromReader(spng_ctx*, void* user, void* dst, size_t n) {
  return static_cast<Reader*>(user)->read(dst, n) == n ? 0 : SPNG_IO_EOF;
}

Error failure(int code) {
  if (code == SPNG_IO_EOF) return Error("unexpected end of file");
  return Error(spng_strerror(code));
}

struct CtxFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

bool isPng(const uint8_t* h, size_t n) { return n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0; }

Error decodePng(Reader& in, Image& out, DecodeProgress&) {
  std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
  if (!ctx) return Error("out of memory");
  spng_ctx* c = ctx.get();
  // A bad checksum in any chunk is damage, not something to skip over.
  if (int r = spng_set_crc_action(c, SPNG_CRC_ERROR, SPNG_CRC_ERROR)) return failure(r);
  // The library's own buffers (a row of the widest image, the chunk cache)
  // stay inside the memory budget: no row may be wider than the budget's
  // RGBA pixels.
  const uint64_t budget = imageMemoryLimit();
  const auto side = static_cast<uint32_t>(std::min<uint64_t>(budget / 4, kMaxSide));
  if (int r = spng_set_image_limits(c, std::max<uint32_t>(side, 1), std::max<uint32_t>(side, 1))) return failure(r);
  const auto cache = static_cast<size_t>(std::min<uint64_t>(budget, kChunkCacheLimit));
  if (int r = spng_set_chunk_limits(c, std::min(kChunkSizeLimit, cache), cache)) return failure(r);
  if (int r = spng_set_png_stream(c, readFromReader, &in)) return failure(r);

  spng_ihdr ihdr{};
  if (int r = spng_get_ihdr(c, &ihdr)) return failure(r);
  if (Error e = allocateImage(out, ihdr.width, ihdr.height)) return e;

  // Straight into the final buffer, 16-bit samples reduced to their high
  // byte by the library; transparency from tRNS applied, gamma and colour
  // profiles ignored so the stored values show.
  if (int r = spng_decode_image(c, out.pixels.data(), out.pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return failure(r);
  // Read on to IEND so a file cut short after its image data is still an error.
  if (int r = spng_decode_chunks(c)) return failure(r);
  spng_exif exif{};
  if (spng_get_exif(c, &exif) == 0)
    out.meta.exifOrientation = exifOrientation(reinterpret_cast<const uint8_t*>(exif.data), exif.length);
  ColourDescription& colour = out.meta.colour;
  spng_iccp iccp{};
  if (spng_get_iccp(c, &iccp) == 0)
    colour.setIcc(reinterpret_cast<const uint8_t*>(iccp.profile), iccp.profile_len);
  uint8_t intent = 0;
  if (spng_get_srgb(c, &intent) == 0) colour.srgbIntent = intent;
  uint32_t gamma = 0;
  if (spng_get_gama_int(c, &gamma) == 0) colour.gamma = gamma;
  spng_chrm_int chrm{};
  if (spng_get_chrm_int(c, &chrm) == 0) {
    colour.hasChrm = true;
    const uint32_t v[8] = {chrm.white_point_x, chrm.white_point_y, chrm.red_x,  chrm.red_y,
                           chrm.green_x,       chrm.green_y,       chrm.blue_x, chrm.blue_y};
    std::copy(v, v + 8, colour.chrm);
  }
  return Error();
}

}  // namespace

const Decoder& pngDecoder() {
  static const FormatDecoder d("png", isPng, decodePng);
  return d;
}

}  // namespace glimm
