#pragma once
// Device-independent bitmaps, the pixel layout shared by BMP files and the
// bitmap entries of icon files: the header, the colour table and the pixel
// data (uncompressed, bit fields, RLE8 and RLE4). Errors carry no format
// prefix (see decoder.h).
#include <cstdint>
#include <cstring>

#include "imageio/decoder.h"

namespace glimm {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Compression values of the header.
enum : uint32_t {
  kBiRgb = 0,
  kBiRle8 = 1,
  kBiRle4 = 2,
  kBiBitfields = 3,
  kBiJpeg = 4,
  kBiPng = 5,
  kBiAlphaBitfields = 6,
};

struct DibInfo {
  uint32_t headerSize = 0;  // 12 (OS/2 core), 40, 52, 56, 108 or 124
  int64_t width = 0;
  int64_t height = 0;  // always positive; see topDown
  bool topDown = false;
  int bitCount = 0;  // 1, 4, 8, 16, 24 or 32
  uint32_t compression = kBiRgb;
  // Red, green, blue and alpha masks for 16- and 32-bit pixels: from the
  // header for bit fields, the usual defaults otherwise (no alpha).
  uint32_t masks[4] = {};
  uint32_t colorsUsed = 0;
  uint64_t paletteOffset = 0;  // where the colour table starts (just after header and masks)
  int paletteEntryBytes = 4;   // 3 in OS/2 core bitmaps
};

// Reads and checks the header starting at `at`. Only layout is checked here;
// whether the pixel data fits is checked when it is read.
Error readDibInfo(Reader& in, uint64_t at, DibInfo& info);

// The colour table as ready RGBA pixels (bytes R, G, B, A in memory order).
struct Palette {
  uint32_t rgba[256] = {};
  uint32_t count = 0;
};

// Reads the colour table of a bitmap of at most 8 bits per pixel, as many
// entries as the header declares; a table cut short by `end` keeps the
// entries that fit.
Error readPalette(Reader& in, const DibInfo& info, uint64_t end, Palette& palette);

// Bytes in one stored row of pixels, padded to a multiple of four.
inline uint64_t dibRowBytes(int64_t width, int bitCount) {
  return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31) / 32 * 4;
}

// Decodes the pixel data stored from `offset` up to `end` into `out`, which
// this allocates. Uncompressed data is checked to fit before allocating.
// Pixels that RLE data leaves undefined (skipped by a delta, an early end of
// line or end of bitmap) are transparent black.
Error readDibPixels(Reader& in, const DibInfo& info, const Palette& palette, uint64_t offset, uint64_t end, Image& out);

// The RLE8 and RLE4 decoders behind readDibPixels.
Error readDibRle(Reader& in, const DibInfo& info, const Palette& palette, uint64_t offset, uint64_t end, Image& out);

}  // namespace glimm
