// Uncompressed bitmap pixels: indexed rows through the colour table, 24-bit
// BGR, and 16/32-bit pixels split by bit field masks. Rows are read in chunks
// of many rows (or one by one into place, when wide) and converted straight
// into the output image.
#include <algorithm>
#include <bit>
#include <memory>
#include <string>

#include "imageio/dib.h"
#include "imageio/dib_swizzle.h"

namespace glimm {
namespace {

constexpr uint64_t kChunkBytes = 256 * 1024;

// One bit field scaled to 8 bits by rounding to nearest: v -> (v*255 + max/2) / max
// with max = 2^bits - 1, so a 5-bit value v becomes (v*255 + 15) / 31.
struct Field {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;  // 0 when the mask is empty

  explicit Field(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  uint8_t operator()(uint32_t px, uint8_t absent) const {
    if (max == 0) return absent;
    uint64_t v = (px & mask) >> shift;
    if (max == 255) return static_cast<uint8_t>(v);
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

inline void put(uint8_t* d, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { d[0] = r, d[1] = g, d[2] = b, d[3] = a; }

class RowConverter {
 public:
  RowConverter(const DibInfo& info, const Palette& palette) : info_(info), palette_(palette) {
    const uint32_t* m = info.masks;
    if (info.bitCount == 16) {
      // Every 16-bit pixel value maps through one table.
      table16_ = std::make_unique<uint32_t[]>(65536);
      Field r(m[0]), g(m[1]), b(m[2]), a(m[3]);
      for (uint32_t px = 0; px < 65536; ++px) {
        const uint8_t c[4] = {r(px, 0), g(px, 0), b(px, 0), a(px, 255)};
        std::memcpy(&table16_[px], c, 4);
      }
    } else if (info.bitCount == 32) {
      bool bgr = m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF;
      kind32_ = !bgr ? Kind32::Fields : m[3] == 0 ? Kind32::Bgrx : m[3] == 0xFF000000 ? Kind32::Bgra : Kind32::Fields;
    }
  }

  // Converts one stored row; the only failure is a colour index past the
  // table. The source may be the tail of the output row itself: every path
  // reads a pixel before writing it, and the source stays ahead of the output.
  Error convert(const uint8_t* s, uint8_t* d) const {
    const int64_t w = info_.width;
    switch (info_.bitCount) {
      case 1: return indexed<1>(s, d, w);
      case 4: return indexed<4>(s, d, w);
      case 8: return indexed<8>(s, d, w);
      case 16:
        for (int64_t x = 0; x < w; ++x) std::memcpy(d + 4 * x, &table16_[le16(s + 2 * x)], 4);
        return {};
      case 24: bgrToRgba(s, d, w); return {};
      default: convert32(s, d, w); return {};
    }
  }

 private:
  enum class Kind32 { Bgrx, Bgra, Fields };

  template <int Bits>
  Error indexed(const uint8_t* s, uint8_t* d, int64_t w) const {
    constexpr int perByte = 8 / Bits;
    constexpr unsigned valueMask = (1u << Bits) - 1;
    const uint32_t count = palette_.count;
    if (Bits == 8 && count == 256) {
      // Every index is in the table: four at a time, no checks.
      const uint32_t* t = palette_.rgba;
      int64_t x = 0;
      for (; x + 4 <= w; x += 4) {
        const uint32_t px[4] = {t[s[x]], t[s[x + 1]], t[s[x + 2]], t[s[x + 3]]};
        std::memcpy(d + 4 * x, px, 16);
      }
      for (; x < w; ++x) std::memcpy(d + 4 * x, &t[s[x]], 4);
      return {};
    }
    for (int64_t x = 0; x < w; ++x) {
      unsigned shift = 8 - Bits * (1 + static_cast<unsigned>(x % perByte));
      unsigned idx = (s[x / perByte] >> shift) & valueMask;
      if (idx >= count) return badIndex(idx, count);
      std::memcpy(d + 4 * x, &palette_.rgba[idx], 4);
    }
    return {};
  }

  void convert32(const uint8_t* s, uint8_t* d, int64_t w) const {
    switch (kind32_) {
      case Kind32::Bgrx: return bgrxToRgba(s, d, w);
      case Kind32::Bgra: return bgraToRgba(s, d, w);
      case Kind32::Fields: {
        Field r(info_.masks[0]), g(info_.masks[1]), b(info_.masks[2]), a(info_.masks[3]);
        for (int64_t x = 0; x < w; ++x, s += 4, d += 4) {
          uint32_t px = le32(s);
          put(d, r(px, 0), g(px, 0), b(px, 0), a(px, 255));
        }
        return;
      }
    }
  }

  static Error badIndex(unsigned idx, uint32_t count) {
    return Error("colour index " + std::to_string(idx) + " out of range (the colour table has " +
                 std::to_string(count) + " entries)");
  }

  const DibInfo& info_;
  const Palette& palette_;
  std::unique_ptr<uint32_t[]> table16_;
  Kind32 kind32_ = Kind32::Fields;
};

}  // namespace

Error readDibPixels(Reader& in, const DibInfo& info, const Palette& palette, uint64_t offset, uint64_t end,
                    Image& out) {
  if (info.compression == kBiRle8 || info.compression == kBiRle4)
    return readDibRle(in, info, palette, offset, end, out);

  const int64_t w = info.width, h = info.height;
  const uint64_t rowBytes = dibRowBytes(w, info.bitCount);
  // The last row's padding may be missing.
  const uint64_t lastRow = (static_cast<uint64_t>(w) * info.bitCount + 7) / 8;
  const uint64_t need = rowBytes * static_cast<uint64_t>(h - 1) + lastRow;  // < 2^64 for 32-bit sizes
  const uint64_t avail = end > offset ? end - offset : 0;
  if (need > avail)
    return Error("pixel data truncated: " + std::to_string(w) + "x" + std::to_string(h) + " at " +
                 std::to_string(info.bitCount) + " bits per pixel needs " + std::to_string(need) + " bytes, " +
                 std::to_string(avail) + " present");
  if (Error e = allocateImage(out, w, h)) return e;

  RowConverter conv(info, palette);
  if (!in.seek(offset)) return Error("cannot seek to the pixel data");
  auto target = [&](int64_t stored) { return out.row(info.topDown ? stored : h - 1 - stored); };

  if (rowBytes > kChunkBytes) {
    // Wide rows: each row's data goes to the end of its own output row and
    // is expanded forwards in place, so no row-sized scratch buffer is needed.
    const uint64_t rowOut = static_cast<uint64_t>(w) * 4;
    for (int64_t y0 = 0; y0 < h; ++y0) {
      uint8_t* d = target(y0);
      uint8_t* s = d + (rowOut - lastRow);
      if (!in.seek(offset + y0 * rowBytes) || in.read(s, lastRow) != lastRow)
        return Error("read error in the pixel data");
      if (Error e = conv.convert(s, d)) return e;
    }
    return {};
  }

  // Narrow rows: read many rows at a time into a buffer that stays in cache.
  const uint64_t chunkRows = std::min<uint64_t>(kChunkBytes / rowBytes, h);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[chunkRows * rowBytes]);
  for (int64_t y0 = 0; y0 < h;) {
    const int64_t rows = static_cast<int64_t>(std::min<uint64_t>(chunkRows, h - y0));
    const uint64_t want = std::min<uint64_t>(rows * rowBytes, avail - y0 * rowBytes);
    if (in.read(buf.get(), want) < (rows - 1) * rowBytes + lastRow) return Error("read error in the pixel data");
    for (int64_t r = 0; r < rows; ++r, ++y0)
      if (Error e = conv.convert(buf.get() + r * rowBytes, target(y0))) return e;
  }
  return {};
}

}  // namespace glimm
