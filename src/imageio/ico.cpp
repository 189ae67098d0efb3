#include "imageio/ico.h"

#include <algorithm>
#include <string>
#include <vector>

#include "imageio/dib.h"
#include "imageio/png.h"

namespace glimm {
namespace {

// The bytes of one directory entry, seen as a reader of their own so that
// nothing reads past the entry.
class EntryReader : public Reader {
 public:
  EntryReader(Reader& in, uint64_t start, uint64_t size) : in_(in), start_(start), size_(size) {}
  size_t read(void* dst, size_t n) override {
    uint64_t pos = tell();
    return pos >= size_ ? 0 : in_.read(dst, static_cast<size_t>(std::min<uint64_t>(n, size_ - pos)));
  }
  bool seek(uint64_t offset) override { return offset <= size_ && in_.seek(start_ + offset); }
  uint64_t tell() const override { return in_.tell() - start_; }
  uint64_t size() const override { return size_; }

 private:
  Reader& in_;
  uint64_t start_, size_;
};

// Applies the 1-bit AND mask that follows the colour rows: a set bit makes
// the pixel transparent. `opaque` also makes the other pixels opaque.
Error applyMask(Reader& entry, uint64_t at, bool opaque, Image& out) {
  const int64_t w = out.width, h = out.height;
  const uint64_t rowBytes = dibRowBytes(w, 1);
  const uint64_t need = rowBytes * static_cast<uint64_t>(h);
  if (at > entry.size() || entry.size() - at < need)
    return Error("entry ends inside the transparency mask (" + std::to_string(need) + " bytes needed)");
  std::vector<uint8_t> mask(need);
  if (!entry.seek(at) || entry.read(mask.data(), need) != need) return Error("read error in the transparency mask");
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* m = mask.data() + static_cast<uint64_t>(h - 1 - y) * rowBytes;  // stored bottom-up
    uint8_t* px = out.row(y);
    for (int64_t x = 0; x < w; ++x) {
      bool clear = (m[x / 8] >> (7 - x % 8)) & 1;
      if (clear)
        px[4 * x + 3] = 0;
      else if (opaque)
        px[4 * x + 3] = 255;
    }
  }
  return {};
}

bool alphaAllZero(const Image& img) {
  const uint8_t* p = img.pixels.data();
  for (size_t i = 3; i < img.pixels.size(); i += 4)
    if (p[i] != 0) return false;
  return true;
}

// A bitmap entry: an info header whose height counts the colour rows and
// the mask rows together, the colour table, the colour rows, the mask rows.
Error decodeDibEntry(Reader& entry, Image& out) {
  DibInfo info;
  if (Error e = readDibInfo(entry, 0, info)) return e;
  if (info.compression != kBiRgb && info.compression != kBiBitfields && info.compression != kBiAlphaBitfields)
    return Error("compressed bitmap entries are not supported");
  if (info.topDown) return Error("bitmap entry with a negative height");
  if (info.height < 2) return Error("bitmap entry height " + std::to_string(info.height) + " leaves no rows");
  info.height /= 2;
  // Plain 32-bit icon pixels carry alpha in their fourth byte.
  const bool alpha32 = info.bitCount == 32 && info.compression == kBiRgb;
  if (alpha32) info.masks[3] = 0xFF000000;

  // Only indexed entries have a colour table; the colour rows follow it.
  Palette palette;
  if (Error e = readPalette(entry, info, entry.size(), palette)) return e;
  const uint64_t pixelsAt = info.paletteOffset + uint64_t{palette.count} * info.paletteEntryBytes;
  if (Error e = readDibPixels(entry, info, palette, pixelsAt, entry.size(), out)) return e;

  // 32-bit pixels bring their own alpha; the mask only counts when all of it is zero.
  if (info.bitCount == 32 && !alphaAllZero(out)) return {};
  const uint64_t maskAt = pixelsAt + dibRowBytes(info.width, info.bitCount) * static_cast<uint64_t>(info.height);
  return applyMask(entry, maskAt, info.bitCount == 32, out);
}

// Entry q.index in directory order; a plain decode shows the first.
Error decodeIcoFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress& progress) {
  uint8_t dir[6];
  if (!in.seek(0) || in.read(dir, sizeof dir) != sizeof dir) return Error("file ends inside the icon directory");
  const uint32_t count = le16(dir + 4);
  if (count == 0) return Error("the icon directory is empty");
  // Entries whose directory record lies past the end are not counted.
  q.count = static_cast<int64_t>(std::min<uint64_t>(count, (in.size() - 6) / 16));
  if (q.index >= count) return noSuchFrame(q.index, count);
  uint8_t entryAt[16];
  if (!in.seek(6 + 16 * static_cast<uint64_t>(q.index)) || in.read(entryAt, sizeof entryAt) != sizeof entryAt)
    return Error("file ends inside the icon directory");
  const uint64_t bytes = le32(entryAt + 8), offset = le32(entryAt + 12);
  const uint64_t dirEnd = 6 + 16 * uint64_t{count};
  if (offset < dirEnd) return Error("image data at offset " + std::to_string(offset) + " overlaps the icon directory");
  if (bytes == 0 || offset > in.size() || bytes > in.size() - offset)
    return Error("image data of " + std::to_string(bytes) + " bytes at offset " + std::to_string(offset) +
                 " lies past the end of the file (" + std::to_string(in.size()) + " bytes)");

  EntryReader entry(in, offset, bytes);
  uint8_t head[8] = {};
  if (!entry.seek(0) || entry.read(head, sizeof head) < 4) return Error("image data too short");
  entry.seek(0);
  // The PNG decoder reads the entry in place, bounded by its size ("png: ..." errors).
  if (pngDecoder().matches(head, sizeof head)) return decodeWith(pngDecoder(), entry, out, progress);
  return decodeDibEntry(entry, out);
}

Error decodeIco(Reader& in, Image& out, DecodeProgress& progress) {
  FrameQuery q;
  return decodeIcoFrame(in, out, q, progress);
}

bool isIco(const uint8_t* h, size_t n) {
  return n >= 10 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0 && h[9] == 0;
}

}  // namespace

const Decoder& icoDecoder() {
  static const FormatDecoder d("ico", isIco, decodeIco, decodeIcoFrame);
  return d;
}

}  // namespace glimm
