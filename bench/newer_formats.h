/*
 * Builds the benchmark's newer-format inputs and decodes each one with its own library in the
 * plainest way. generate fills a folder from photo.png through PIL, avifenc, heif-enc and cjxl,
 * and writes QOI itself through loadImage and writeQoi. Each *Plain function then reads one file,
 * decodes it to 8-bit RGBA in a buffer and frees it at once. Any decode failure aborts the
 * process, so a timing is only ever of a finished decode.
 */
#pragma once
// The newer formats in bench_decode: their inputs, made from the same photo
// by the Debian encoders (and a QOI writer here), and each library called
// plainly into a malloc'd buffer, as a reference for loadImage.
#include <avif/avif.h>
#include <jxl/decode.h>
#include <libheif/heif.h>
#include <webp/decode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/load.h"

namespace newer {

// The whole file as bytes, or empty when it cannot be opened or is read short.
inline std::vector<uint8_t> slurp(const std::string& path) {
  std::vector<uint8_t> d;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    d.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(d.data(), 1, d.size(), f) != d.size()) d.clear();
    std::fclose(f);
  }
  return d;
}

// The reference QOI encoder's choices, for an opaque RGBA image.
inline bool writeQoi(const glimm::Image& img, const std::string& path) {
  // Header: the magic, width and height big-endian (shifts 24, 16, 8, 0), then 3 channels and
  // colorspace 0.
  std::vector<uint8_t> out = {'q', 'o', 'i', 'f'};
  for (uint32_t v : {static_cast<uint32_t>(img.width), static_cast<uint32_t>(img.height)})
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  out.insert(out.end(), {3, 0});
  // The 64-slot table of seen pixels and the previous pixel start as the decoder starts them (prev
  // opaque black), so each op written means the same to it.
  uint8_t index[64][4] = {}, prev[4] = {0, 0, 0, 255};
  int run = 0;
  const size_t n = static_cast<size_t>(img.width * img.height);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* px = img.pixels.data() + i * 4;
    if (std::memcmp(px, prev, 4) == 0) {
      // A run is 0xC0 with run-1 in the low six bits, so 62 is the longest; it is also flushed at
      // the last pixel, e.g. three final repeats of the previous pixel end the stream with 0xC2.
      if (++run == 62 || i + 1 == n) out.push_back(static_cast<uint8_t>(0xC0 | (run - 1))), run = 0;
      continue;
    }
    // A pending run goes out before any other op, or the decoder would place this pixel too early.
    if (run) out.push_back(static_cast<uint8_t>(0xC0 | (run - 1))), run = 0;
    // The decoder's hash of the pixel; a hit writes only the slot number.
    int h = (px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64;
    if (std::memcmp(index[h], px, 4) == 0) {
      out.push_back(static_cast<uint8_t>(h));
    } else {
      std::memcpy(index[h], px, 4);
      // Differences wrap in 8 bits through the int8_t cast, e.g. 1 - 255 gives 2.
      int dr = static_cast<int8_t>(px[0] - prev[0]), dg = static_cast<int8_t>(px[1] - prev[1]),
          db = static_cast<int8_t>(px[2] - prev[2]);
      // Each channel in -2..1, biased by 2 into two bits: dr=1, dg=-2, db=0 gives
      // 0x40|0x30|0x00|0x02 = 0x72.
      if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1)
        out.push_back(static_cast<uint8_t>(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2)));
      else if (dg >= -32 && dg <= 31 && dr - dg >= -8 && dr - dg <= 7 && db - dg >= -8 && db - dg <= 7)
        out.insert(out.end(),
                   {static_cast<uint8_t>(0x80 | (dg + 32)), static_cast<uint8_t>((dr - dg + 8) << 4 | (db - dg + 8))});
      else
        out.insert(out.end(), {0xFE, px[0], px[1], px[2]});
    }
    std::memcpy(prev, px, 4);
  }
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f) std::fclose(f);
  return ok;
}

// Makes dir/photo.{webp,ppm,avif,heic,jxl,qoi} from dir/photo.png where
// missing; a missing encoder leaves its file out (and its rows skipped).
inline void generate(const std::string& dir, bool (*exists)(const std::string&)) {
  const std::string png = dir + "/photo.png";
  struct Tool {
    const char* ext;
    std::string cmd;
  };
  // A python3 one-liner that opens photo.png with PIL and saves it under ext, options spliced in
  // as extra arguments to save.
  auto pil = [&](const char* ext, const char* options) {
    return "/usr/bin/python3 -c \"from PIL import Image; Image.open('" + png + "').save('" + dir + "/photo." + ext +
           "'" + options + ")\"";
  };
  const Tool tools[] = {
      {"webp", pil("webp", ", quality=90")},
      {"ppm", pil("ppm", "")},
      {"avif", "avifenc -s 10 -j 2 " + png + " " + dir + "/photo.avif"},
      {"heic", "heif-enc -q 80 -p preset=ultrafast " + png + " -o " + dir + "/photo.heic"},
      {"jxl", "cjxl -d 1 -e 3 " + png + " " + dir + "/photo.jxl"},
  };
  for (const Tool& t : tools) {
    std::string out = dir + "/photo." + t.ext;
    if (exists(out)) continue;
    std::printf("encoding %s ...\n", out.c_str());
    std::fflush(stdout);
    // Encoder output is silenced; a nonzero exit removes any partial file, so exists() later
    // reports it missing.
    if (std::system((t.cmd + " >/dev/null 2>&1").c_str()) != 0) std::remove(out.c_str());
  }
  if (!exists(dir + "/photo.qoi")) {
    // QOI is made here instead: the PNG decoded by loadImage, written by writeQoi; a load error
    // leaves it out.
    glimm::LoadResult r = glimm::loadImage(png);
    if (!r.err) writeQoi(r.image, dir + "/photo.qoi");
  }
}

inline void webpPlain(const std::string& path) {
  std::vector<uint8_t> d = slurp(path);
  int w = 0, h = 0;
  if (!WebPGetInfo(d.data(), d.size(), &w, &h)) std::abort();
  // Tightly packed RGBA: stride is width times 4, and the buffer exactly height strides.
  size_t stride = size_t(w) * 4, size = stride * size_t(h);
  auto* buf = static_cast<uint8_t*>(std::malloc(size));
  if (!WebPDecodeRGBAInto(d.data(), d.size(), buf, size, static_cast<int>(stride))) std::abort();
  std::free(buf);
}

inline void avifPlain(const std::string& path) {
  std::vector<uint8_t> d = slurp(path);
  avifDecoder* dec = avifDecoderCreate();
  avifImage* img = avifImageCreateEmpty();
  // Decodes to the library's own YUV image first; avifImageYUVToRGB then writes RGBA into the
  // buffer set below.
  if (avifDecoderReadMemory(dec, img, d.data(), d.size()) != AVIF_RESULT_OK) std::abort();
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, img);
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  rgb.rowBytes = img->width * 4;
  rgb.pixels = static_cast<uint8_t*>(std::malloc(size_t(rgb.rowBytes) * img->height));
  if (avifImageYUVToRGB(img, &rgb) != AVIF_RESULT_OK) std::abort();
  std::free(rgb.pixels);
  avifImageDestroy(img);
  avifDecoderDestroy(dec);
}

// libheif allocates the output itself: it is the malloc'd buffer here.
inline void heifPlain(const std::string& path) {
  heif_context* ctx = heif_context_alloc();
  if (heif_context_read_from_file(ctx, path.c_str(), nullptr).code) std::abort();
  heif_image_handle* handle = nullptr;
  heif_context_get_primary_image_handle(ctx, &handle);
  heif_image* img = nullptr;
  // Decoded straight to interleaved RGBA; the pixels belong to img and go with heif_image_release.
  if (heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code) std::abort();
  heif_image_release(img);
  heif_image_handle_release(handle);
  heif_context_free(ctx);
}

inline void jxlPlain(const std::string& path) {
  std::vector<uint8_t> d = slurp(path);
  JxlDecoder* dec = JxlDecoderCreate(nullptr);
  JxlDecoderSubscribeEvents(dec, JXL_DEC_FULL_IMAGE);
  JxlDecoderSetInput(dec, d.data(), d.size());
  // Four 8-bit channels in native order; align 0 asks for rows with no padding.
  const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  uint8_t* buf = nullptr;
  for (;;) {
    JxlDecoderStatus s = JxlDecoderProcessInput(dec);
    if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      size_t size = 0;
      JxlDecoderImageOutBufferSize(dec, &format, &size);
      buf = static_cast<uint8_t*>(std::malloc(size));
      JxlDecoderSetImageOutBuffer(dec, &format, buf, size);
    } else if (s == JXL_DEC_FULL_IMAGE) {
      break;
    } else {
      std::abort();
    }
  }
  std::free(buf);
  JxlDecoderDestroy(dec);
}

}  // namespace newer
