// Bitmap header and colour table.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>

#include "imageio/dib.h"

namespace glimm {
namespace {

// Shifts out the trailing zeros; the rest is one run of ones exactly when m & (m + 1) is 0. For
// example, 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0. But 0x0500 becomes 5, and 5 & 6 is 4, so it
// is rejected. An empty mask passes. m is 64-bit so that m + 1 cannot wrap when the mask is
// 0xFFFFFFFF.
bool contiguous(uint32_t mask) {
  if (mask == 0) return true;
  uint64_t m = mask >> std::countr_zero(mask);
  return (m & (m + 1)) == 0;
}

// Always prints eight hex digits; 16 bytes hold "0x", the digits and the terminator.
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

// All four masks are checked, alpha included. For 16-bit pixels each mask must also lie in the low
// 16 bits.
Error checkMasks(const DibInfo& info) {
  static const char* const names[4] = {"red", "green", "blue", "alpha"};
  for (int c = 0; c < 4; ++c) {
    uint32_t m = info.masks[c];
    if (!contiguous(m)) return Error(std::string(names[c]) + " bit field mask " + hex(m) + " is not contiguous");
    if (info.bitCount == 16 && m > 0xFFFF)
      return Error(std::string(names[c]) + " bit field mask " + hex(m) + " exceeds 16-bit pixels");
  }
  return {};
}

// The 12-byte OS/2 core header stores width and height as unsigned 16-bit values, so the image is
// never top-down. Its colour table entries are 3 bytes. Compression stays kBiRgb from the reset in
// readDibInfo. 16- and 32-bit pixels are refused here.
Error readCore(const uint8_t* h, DibInfo& info) {
  info.width = le16(h + 4);
  info.height = le16(h + 6);
  info.bitCount = le16(h + 10);
  info.paletteEntryBytes = 3;
  if (info.width == 0) return Error("invalid width 0");
  if (info.height == 0) return Error("invalid height 0");
  if (info.bitCount != 1 && info.bitCount != 4 && info.bitCount != 8 && info.bitCount != 24)
    return Error("unsupported bit count " + std::to_string(info.bitCount));
  return {};
}

}  // namespace

Error readDibInfo(Reader& in, uint64_t at, DibInfo& info) {
  // 124 bytes is the largest accepted header, so any accepted size fits. Zeroing keeps unread mask
  // bytes at 0.
  uint8_t h[124] = {};
  if (!in.seek(at) || in.read(h, 4) != 4) return Error("file ends before the bitmap header");
  // Reset first, so nothing from an earlier call survives an early return.
  info = DibInfo{};
  info.headerSize = le32(h);
  uint32_t size = info.headerSize;
  if (size != 12 && size != 40 && size != 52 && size != 56 && size != 108 && size != 124)
    return Error("unsupported bitmap header size " + std::to_string(size));
  if (in.read(h + 4, size - 4) != size - 4) return Error("file ends inside the bitmap header");
  // The colour table starts right after the header; mask words that follow a 40-byte header move
  // it further.
  info.paletteOffset = at + size;
  if (size == 12) return readCore(h, info);

  int32_t width = static_cast<int32_t>(le32(h + 4));
  int32_t height = static_cast<int32_t>(le32(h + 8));
  info.bitCount = le16(h + 14);
  info.compression = le32(h + 16);
  info.colorsUsed = le32(h + 32);
  if (width <= 0) return Error("invalid width " + std::to_string(width));
  // A negative height means rows are stored top row first: for example, -100 gives height 100 with
  // topDown set. INT32_MIN is refused, which keeps the height within INT32_MAX.
  if (height == 0 || height == INT32_MIN) return Error("invalid height " + std::to_string(height));
  info.width = width;
  info.topDown = height < 0;
  info.height = info.topDown ? -static_cast<int64_t>(height) : height;

  int bpp = info.bitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Error("unsupported bit count " + std::to_string(bpp));

  switch (info.compression) {
    case kBiRgb:
      // The default 16-bit masks are 5-5-5 with the top bit unused. No alpha mask is set, so the
      // pixels are opaque.
      if (bpp == 16) {
        info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
      } else if (bpp == 32) {
        // The fourth byte of plain 32-bit pixels is unused: they are opaque.
        info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
      }
      return {};
    case kBiRle8:
      if (bpp != 8) return Error("RLE8 compression needs 8 bits per pixel, not " + std::to_string(bpp));
      return {};
    case kBiRle4:
      if (bpp != 4) return Error("RLE4 compression needs 4 bits per pixel, not " + std::to_string(bpp));
      return {};
    case kBiBitfields:
    case kBiAlphaBitfields: {
      if (bpp != 16 && bpp != 32)
        return Error("bit field compression needs 16 or 32 bits per pixel, not " + std::to_string(bpp));
      // Plain bit fields carry three masks; the alpha variant carries a fourth.
      int count = info.compression == kBiBitfields ? 3 : 4;
      if (size == 40) {
        // The masks follow a plain info header.
        uint8_t m[16];
        if (in.read(m, 4 * count) != static_cast<size_t>(4 * count))
          return Error("file ends inside the bit field masks");
        for (int c = 0; c < count; ++c) info.masks[c] = le32(m + 4 * c);
        // The masks take 12 or 16 bytes before the colour table.
        info.paletteOffset += 4 * count;
      } else {
        // Later headers hold them: red, green, blue from 40, alpha from 52.
        for (int c = 0; c < 4; ++c)
          info.masks[c] = (40 + 4 * c + 4 <= static_cast<int>(size)) ? le32(h + 40 + 4 * c) : 0;
      }
      return checkMasks(info);
    }
    case kBiJpeg: return Error("JPEG-compressed bitmaps are not supported");
    case kBiPng: return Error("PNG-compressed bitmaps are not supported");
    default: return Error("unknown compression " + std::to_string(info.compression));
  }
}

Error readPalette(Reader& in, const DibInfo& info, uint64_t end, Palette& palette) {
  palette.count = 0;
  if (info.bitCount > 8) return {};
  // Images above 8 bits have no table.
  uint32_t full = 1u << info.bitCount;
  // colorsUsed is capped at 2^bitCount, and 0 means the full table. The count is then cut to whole
  // entries before `end`. For example, an 8-bit image declaring 300 colours with 100 bytes left
  // gets 256, then 25 entries.
  uint32_t n = info.colorsUsed != 0 ? std::min(info.colorsUsed, full) : full;
  uint64_t room = end > info.paletteOffset ? (end - info.paletteOffset) / info.paletteEntryBytes : 0;
  n = static_cast<uint32_t>(std::min<uint64_t>(n, room));
  uint8_t raw[256 * 4];
  size_t bytes = static_cast<size_t>(n) * info.paletteEntryBytes;
  // A failed seek is an error even when no entries fit.
  if (!in.seek(info.paletteOffset) || in.read(raw, bytes) != bytes) return Error("file ends inside the colour table");
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = raw + i * info.paletteEntryBytes;
    // Entries are stored blue, green, red; a fourth byte, if present, is ignored and every colour
    // is opaque.
    const uint8_t px[4] = {e[2], e[1], e[0], 255};
    std::memcpy(&palette.rgba[i], px, 4);
  }
  palette.count = n;
  return {};
}

}  // namespace glimm
