#include "imageio/png.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "imageio/exif.h"
#include "imageio/png_chunks.h"

namespace glimm {
namespace {

// Ancillary chunks (text, ICC, EXIF) are read only for what they say: cap what the library may
// read or inflate for any one of them and for all together, so a hostile file
// cannot balloon memory. Image data (IDAT) is streamed and not affected.
constexpr size_t kChunkSizeLimit = size_t{16} << 20;
constexpr size_t kChunkCacheLimit = size_t{16} << 20;
// The largest width or height PNG allows.
constexpr uint32_t kMaxSide = 0x7FFFFFFF;

struct Stream {
  Reader* in;
  ChunkWatch watch;
};

int readFromReader(spng_ctx*, void* user, void* dst, size_t n) {
  auto* s = static_cast<Stream*>(user);
  if (s->in->read(dst, n) != n) return SPNG_IO_EOF;
  s->watch.follow(static_cast<const uint8_t*>(dst), n);
  return 0;
}

Error failure(int code) {
  if (code == SPNG_IO_EOF) return Error("unexpected end of file");
  return Error(spng_strerror(code));
}

struct CtxFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

// What the file holds: its channels (a palette's colours, tRNS as alpha)
// and depth.
SampleFormat describe(const spng_ihdr& ihdr, bool keyed) {
  uint8_t channels = 3;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: channels = keyed ? 2 : 1; break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: channels = 2; break;
    case SPNG_COLOR_TYPE_TRUECOLOR: channels = keyed ? 4 : 3; break;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: channels = 4; break;
    default: channels = keyed ? 4 : 3; break;
  }
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) return SampleFormat{channels, 8, SampleType::U8};
  return SampleFormat{channels, ihdr.bit_depth, ihdr.bit_depth == 16 ? SampleType::U16 : SampleType::U8};
}

// 16-bit samples: decoded as stored into the sample buffer (a tRNS colour
// key becoming an alpha channel of 0 or 65535), and the raster made of
// their high bytes, as the library itself reduces them.
Error decodeDeep(spng_ctx* c, const spng_ihdr& ihdr, const spng_trns* key, Image& out) {
  const size_t ch = out.samples.format.channels, stored = key ? ch - 1 : ch;
  const size_t pixels = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
  auto* const samples = reinterpret_cast<uint16_t*>(out.samples.data.data());
  // With a key the stored samples go to the buffer's tail and widen in
  // place towards its front: pixel i is read before anything past it is
  // written.
  uint16_t* const tail = samples + pixels * (ch - stored);
  if (int r = spng_decode_image(c, tail, pixels * stored * 2, SPNG_FMT_PNG, 0)) return failure(r);
  if (key) {
    const bool grey = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE;
    const uint16_t* s = tail;
    uint16_t* d = samples;
    for (size_t i = 0; i < pixels; ++i, s += stored, d += ch) {
      const bool clear = grey ? s[0] == key->gray : s[0] == key->red && s[1] == key->green && s[2] == key->blue;
      uint16_t px[4] = {s[0], grey ? uint16_t{0} : s[1], grey ? uint16_t{0} : s[2], 0};
      px[stored] = clear ? 0 : 65535;
      std::memcpy(d, px, ch * 2);
    }
  }
  const uint16_t* s = samples;
  uint8_t* d = out.pixels.data();
  switch (ch) {
    case 1:
      for (size_t i = 0; i < pixels; ++i, s += 1, d += 4)
        d[0] = d[1] = d[2] = static_cast<uint8_t>(s[0] >> 8), d[3] = 255;
      break;
    case 2:
      for (size_t i = 0; i < pixels; ++i, s += 2, d += 4)
        d[0] = d[1] = d[2] = static_cast<uint8_t>(s[0] >> 8), d[3] = static_cast<uint8_t>(s[1] >> 8);
      break;
    case 3:
      for (size_t i = 0; i < pixels; ++i, s += 3, d += 4) {
        const uint32_t px =
            uint32_t{s[0]} >> 8 | (uint32_t{s[1]} & 0xFF00) | (uint32_t{s[2]} & 0xFF00) << 8 | 0xFF000000u;
        std::memcpy(d, &px, 4);
      }
      break;
    default:
      for (size_t i = 0; i < pixels; ++i, s += 4, d += 4) {
        const uint32_t px = uint32_t{s[0]} >> 8 | (uint32_t{s[1]} & 0xFF00) | (uint32_t{s[2]} & 0xFF00) << 8 |
                            (uint32_t{s[3]} & 0xFF00) << 16;
        std::memcpy(d, &px, 4);
      }
      break;
  }
  return Error();
}

bool isPng(const uint8_t* h, size_t n) { return n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0; }

Error decodePng(Reader& in, Image& out, DecodeProgress&) {
  std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
  if (!ctx) return Error("out of memory");
  spng_ctx* c = ctx.get();
  // A critical chunk (IHDR, PLTE, IDAT, IEND) with a wrong checksum is an
  // error. An ancillary one is dropped, as libpng drops it, and named.
  if (int r = spng_set_crc_action(c, SPNG_CRC_ERROR, SPNG_CRC_DISCARD)) return failure(r);
  // The library's own buffers (a row of the widest image, the chunk cache)
  // stay inside the memory budget: no row may be wider than the budget's
  // RGBA pixels.
  const uint64_t budget = imageMemoryLimit();
  const auto side = static_cast<uint32_t>(std::min<uint64_t>(budget / 4, kMaxSide));
  if (int r = spng_set_image_limits(c, std::max<uint32_t>(side, 1), std::max<uint32_t>(side, 1))) return failure(r);
  const auto cache = static_cast<size_t>(std::min<uint64_t>(budget, kChunkCacheLimit));
  if (int r = spng_set_chunk_limits(c, std::min(kChunkSizeLimit, cache), cache)) return failure(r);
  Stream stream{&in, {}};
  if (int r = spng_set_png_stream(c, readFromReader, &stream)) return failure(r);

  spng_ihdr ihdr{};
  if (int r = spng_get_ihdr(c, &ihdr)) return failure(r);
  if (Error e = allocateImage(out, ihdr.width, ihdr.height)) return e;
  spng_trns trns{};
  const bool keyed = ihdr.color_type != SPNG_COLOR_TYPE_INDEXED && spng_get_trns(c, &trns) == 0;
  const SampleFormat format = describe(ihdr, keyed);
  if (Error e = allocateSamples(out, format)) return e;

  if (ihdr.bit_depth == 16) {
    if (Error e = decodeDeep(c, ihdr, keyed ? &trns : nullptr, out)) return e;
  } else if (int r = spng_decode_image(c, out.pixels.data(), out.pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    // Straight into the final buffer, transparency from tRNS applied, gamma
    // and colour profiles ignored so the stored values show.
    return failure(r);
  }
  // Read on to IEND so a file cut short after its image data is still an error.
  if (int r = spng_decode_chunks(c)) return failure(r);
  spng_exif exif{};
  if (spng_get_exif(c, &exif) == 0)
    out.meta.exifOrientation = exifOrientation(reinterpret_cast<const uint8_t*>(exif.data), exif.length);
  ColourDescription& colour = out.meta.colour;
  spng_iccp iccp{};
  if (spng_get_iccp(c, &iccp) == 0) colour.setIcc(reinterpret_cast<const uint8_t*>(iccp.profile), iccp.profile_len);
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
  out.meta.damage = stream.watch.dropped(c);
  return Error();
}

}  // namespace

const Decoder& pngDecoder() {
  static const FormatDecoder d("png", isPng, decodePng);
  return d;
}

}  // namespace glimm
