/*
 * Makes the 16-bit and float inputs from a decoded 8-bit photo, and gives plain reads to time the
 * decoders against. generate writes only the derived files that are missing, after loading
 * photo.png once. Each writer reads the photo's 8-bit RGBA raster, four bytes a pixel, and drops
 * alpha. The float writers pass each code through linear, so code 255 becomes 4.0 and code 128
 * about 0.88. Each reader decodes or reads into a malloc'd buffer and frees it, returning nothing.
 */
#pragma once
// The deep and float formats in bench_decode: 16-bit PNG, OpenEXR, PFM and
// Radiance inputs made here from the 8-bit photo (the 16-bit one with varied
// low bytes, the float ones as linear light), and each format's reference
// reader called plainly into a malloc'd buffer.
#include <ImfArray.h>
#include <ImfRgbaFile.h>
#include <fcntl.h>
#include <spng.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/load.h"

namespace deep {

// The photo's value at a pixel as linear light, up to 4 (so exposure matters).
inline float linear(uint8_t v) { return std::pow(static_cast<float>(v) / 255.0f, 2.2f) * 4.0f; }

inline void writePng16(const glimm::Image& img, const std::string& path) {
  const size_t n = static_cast<size_t>(img.width * img.height);
  std::vector<uint16_t> rgb(n * 3);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      // The high byte is the photo's code, and the low byte varies with pixel and channel: for
      // pixel 1, green, (7 + 13) & 0xFF = 20, so code 100 gives 100 * 256 + 20 = 25620.
      const uint16_t v = static_cast<uint16_t>(img.pixels.data()[4 * i + c] << 8 | ((i * 7 + c * 13) & 0xFF));
      rgb[3 * i + c] = static_cast<uint16_t>(v << 8 | v >> 8);  // PNG rows are big-endian
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_file(ctx, f);
  spng_ihdr ihdr{
      static_cast<uint32_t>(img.width), static_cast<uint32_t>(img.height), 16, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  // The length is in bytes, two a sample. A failed encode removes the partial file, so the next
  // generate writes it again.
  const int r = spng_encode_image(ctx, rgb.data(), rgb.size() * 2, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  spng_ctx_free(ctx);
  std::fclose(f);
  if (r) std::remove(path.c_str());
}

inline void writeExr(const glimm::Image& img, const std::string& path) {
  const size_t n = static_cast<size_t>(img.width * img.height);
  std::vector<Imf::Rgba> px(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = img.pixels.data() + 4 * i;
    // Alpha is fixed at 1, and linear stays within 0 to 4.
    px[i] = Imf::Rgba(linear(p[0]), linear(p[1]), linear(p[2]), 1.0f);
  }
  Imf::RgbaOutputFile out(path.c_str(), static_cast<int>(img.width), static_cast<int>(img.height), Imf::WRITE_RGBA);
  // The x stride is one pixel and the y stride is a row of width pixels.
  out.setFrameBuffer(px.data(), 1, static_cast<size_t>(img.width));
  out.writePixels(static_cast<int>(img.height));
}

inline void writePfm(const glimm::Image& img, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // The negative scale marks little-endian samples in PFM. The rows below go bottom row first, as
  // PFM stores them.
  std::fprintf(f, "PF\n%d %d\n-1.0\n", static_cast<int>(img.width), static_cast<int>(img.height));
  std::vector<float> row(static_cast<size_t>(img.width) * 3);
  for (int64_t y = img.height - 1; y >= 0; --y) {
    for (int64_t x = 0; x < img.width; ++x)
      for (int c = 0; c < 3; ++c) row[static_cast<size_t>(3 * x + c)] = linear(img.row(y)[4 * x + c]);
    std::fwrite(row.data(), 4, row.size(), f);
  }
  std::fclose(f);
}

// Run-length scan lines as Radiance writes them: runs of four or more
// equal bytes as runs, the rest as literal stretches.
inline void writeHdr(const glimm::Image& img, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // "-Y h +X w" declares rows from the top, each w pixels wide.
  std::fprintf(f, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n", static_cast<int>(img.height),
               static_cast<int>(img.width));
  const size_t w = static_cast<size_t>(img.width);
  std::vector<uint8_t> rgbe(w * 4), out;
  for (int64_t y = 0; y < img.height; ++y) {
    for (size_t x = 0; x < w; ++x) {
      float v[3];
      for (int c = 0; c < 3; ++c) v[c] = linear(img.row(y)[4 * x + c]);
      const float m = std::max({v[0], v[1], v[2]});
      uint8_t* e = &rgbe[4 * x];
      // Pixels this dark are stored as four zeros, which also keeps frexp and the divide away from
      // zero.
      if (m < 1e-32f) {
        e[0] = e[1] = e[2] = e[3] = 0;
        continue;
      }
      int ex;
      // frexp splits m into f * 2^ex with f in [0.5, 1), so the brightest channel maps to [128,
      // 256). For example, m = 4 gives f = 0.5, ex = 3 and scale 32, so 4 becomes 128 with
      // exponent byte 131.
      const float scale = std::frexp(m, &ex) * 256.0f / m;
      for (int c = 0; c < 3; ++c) e[c] = static_cast<uint8_t>(v[c] * scale);
      e[3] = static_cast<uint8_t>(ex + 128);
    }
    // Each scan line starts with 2, 2 and the width's high and low bytes, then holds the four
    // components one after another.
    out = {2, 2, static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w & 0xFF)};
    for (int c = 0; c < 4; ++c)
      for (size_t i = 0; i < w;) {
        size_t run = 1;
        while (i + run < w && run < 127 && rgbe[4 * (i + run) + c] == rgbe[4 * i + c]) ++run;
        if (run >= 4) {
          out.push_back(static_cast<uint8_t>(128 + run));
          out.push_back(rgbe[4 * i + c]);
          i += run;
          continue;
        }
        size_t lit = 0;
        // A literal stretch stops where four equal bytes begin, so they can go as a run. It is
        // capped at 128 bytes.
        while (i + lit < w && lit < 128 &&
               !(i + lit + 3 < w && rgbe[4 * (i + lit) + c] == rgbe[4 * (i + lit + 1) + c] &&
                 rgbe[4 * (i + lit) + c] == rgbe[4 * (i + lit + 2) + c] &&
                 rgbe[4 * (i + lit) + c] == rgbe[4 * (i + lit + 3) + c]))
          ++lit;
        out.push_back(static_cast<uint8_t>(lit));
        for (size_t k = 0; k < lit; ++k) out.push_back(rgbe[4 * (i + k) + c]);
        i += lit;
      }
    std::fwrite(out.data(), 1, out.size(), f);
  }
  std::fclose(f);
}

inline void generate(const std::string& dir, bool (*exists)(const std::string&)) {
  const std::string base = dir + "/photo.";
  if (exists(base + "16.png") && exists(base + "exr") && exists(base + "pfm") && exists(base + "hdr")) return;
  glimm::LoadResult r = glimm::loadImage(base + "png");
  if (r.err) return;
  std::printf("writing the 16-bit and float inputs ...\n");
  std::fflush(stdout);
  if (!exists(base + "16.png")) writePng16(r.image, base + "16.png");
  if (!exists(base + "exr")) writeExr(r.image, base + "exr");
  if (!exists(base + "pfm")) writePfm(r.image, base + "pfm");
  if (!exists(base + "hdr")) writeHdr(r.image, base + "hdr");
}

inline void spng16Plain(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_file(ctx, f);
  size_t size = 0;
  // The decoded size for RGBA16 is asked first, so the buffer matches what spng_decode_image
  // writes.
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA16, &size);
  auto* buf = static_cast<uint8_t*>(std::malloc(size));
  if (spng_decode_image(ctx, buf, size, SPNG_FMT_RGBA16, 0)) std::abort();
  std::free(buf);
  spng_ctx_free(ctx);
  std::fclose(f);
}

inline void exrRgbaPlain(const std::string& path) {
  Imf::RgbaInputFile in(path.c_str());
  const Imath::Box2i dw = in.dataWindow();
  const size_t w = static_cast<size_t>(dw.max.x - dw.min.x + 1), h = static_cast<size_t>(dw.max.y - dw.min.y + 1);
  auto* px = static_cast<Imf::Rgba*>(std::malloc(w * h * sizeof(Imf::Rgba)));
  // The pointer is shifted back by the data window's corner, so pixel (min.x, min.y) lands at
  // px[0].
  in.setFrameBuffer(px - dw.min.x - dw.min.y * static_cast<ptrdiff_t>(w), 1, w);
  in.readPixels(dw.min.y, dw.max.y);
  std::free(px);
}

// read(2) of the whole file into a malloc'd buffer: the floor for formats
// stored as plain samples.
inline void readBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  // Seeking to the end gives the file's size, and pread from offset 0 then reads the whole file.
  const off_t size = lseek(fd, 0, SEEK_END);
  auto* buf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  if (pread(fd, buf, static_cast<size_t>(size), 0) != size) std::abort();
  std::free(buf);
  close(fd);
}

}  // namespace deep
