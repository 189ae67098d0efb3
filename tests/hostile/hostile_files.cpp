#include "hostile_files.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfStdIO.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>

namespace glimm::hostile {
namespace {

using Bytes = std::vector<uint8_t>;

void le16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void le32(Bytes& b, uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}
void add(Bytes& b, std::initializer_list<uint8_t> v) { b.insert(b.end(), v); }

// ---- GIF: a two-colour table and one frame of w x h pixels, all index 0.

Bytes gif(uint16_t screenW, uint16_t screenH, uint16_t left, uint16_t top) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  le16(b, screenW);
  le16(b, screenH);
  add(b, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // global table of 2 colours
  b.push_back(0x2C);
  le16(b, left);
  le16(b, top);
  le16(b, 1);
  le16(b, 1);
  // No local table; LZW with 2-bit codes: clear (4), 0, end (5) in 3-bit codes.
  add(b, {0, 2, 2, 0x44, 0x01, 0, 0x3B});
  return b;
}

// ---- BMP: an RLE bitmap of w x h holding only `data`.

Bytes rleBmp(int32_t w, int32_t h, uint32_t compression, Bytes data) {
  Bytes b = {'B', 'M'};
  le32(b, 14 + 40 + 8 + static_cast<uint32_t>(data.size()));
  le32(b, 0);
  le32(b, 14 + 40 + 8);
  le32(b, 40);
  le32(b, static_cast<uint32_t>(w));
  le32(b, static_cast<uint32_t>(h));
  le16(b, 1);
  le16(b, compression == 1 ? 8 : 4);
  le32(b, compression);
  for (int i = 0; i < 5; i++) le32(b, i == 2 || i == 3 ? 2 : 0);  // size, resolution, colours used
  add(b, {0, 0, 0, 0, 255, 255, 255, 0});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// ---- JPEG through libjpeg: a w x h grey image of one value.

struct Encoded {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~Encoded() { std::free(data); }
};

Bytes jpeg(int w, int h, bool arithmetic, bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  Encoded out;
  jpeg_mem_dest(&c, &out.data, &out.size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  c.arith_code = arithmetic;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  Bytes row(static_cast<size_t>(w), 128);
  JSAMPROW r = row.data();
  while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, &r, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return Bytes(out.data, out.data + out.size);
}

// Offset of the first marker `m` at or after `from`.
size_t findMarker(const Bytes& b, uint8_t m, size_t from = 2) {
  for (size_t i = from; i + 1 < b.size(); i++)
    if (b[i] == 0xFF && b[i + 1] == m) return i;
  return b.size();
}

// The frame header's size set to w x h.
void patchSize(Bytes& b, uint16_t w, uint16_t h) {
  for (size_t i = 2; i + 9 < b.size(); i++) {
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2 || b[i + 1] == 0xC9 || b[i + 1] == 0xCA)) {
      b[i + 5] = uint8_t(h >> 8), b[i + 6] = uint8_t(h), b[i + 7] = uint8_t(w >> 8), b[i + 8] = uint8_t(w);
      return;
    }
  }
}

// A huge arithmetic-coded progressive image cut `into` bytes past the start
// of its first scan's data: that data runs into the next, cut, marker segment.
Bytes arithmeticCut(size_t into) {
  Bytes b = jpeg(16, 16, true, true);
  patchSize(b, 60000, 60000);
  size_t sos = findMarker(b, 0xDA);
  size_t data = sos + 2 + (size_t{b[sos + 2]} << 8 | b[sos + 3]);
  b.resize(std::min(b.size(), data + into));
  return b;
}

// A progressive image whose first AC scan is repeated until there are `scans`.
Bytes manyScans(int side, int scans) {
  Bytes b = jpeg(side, side, false, true);
  size_t dc = findMarker(b, 0xDA);
  size_t ac = findMarker(b, 0xDA, dc + 2);
  // The next scan header or table ends the first AC scan.
  size_t end = ac + 2;
  while (end + 1 < b.size() && !(b[end] == 0xFF && b[end + 1] != 0 && (b[end + 1] < 0xD0 || b[end + 1] > 0xD7))) end++;
  Bytes scan(b.begin() + static_cast<std::ptrdiff_t>(ac), b.begin() + static_cast<std::ptrdiff_t>(end));
  Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(ac));
  for (int i = 1; i < scans; i++) out.insert(out.end(), scan.begin(), scan.end());
  add(out, {0xFF, 0xD9});
  return out;
}

// ---- TIFF: a w x h grey image in strips that all point at one Deflate blob.

Bytes sharedStripTiff(uint32_t w, uint32_t h, uint32_t rowsPerStrip) {
  Bytes raw(size_t{w} * rowsPerStrip, 0);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  const uint32_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
  const uint16_t entries = 9;
  const uint32_t ifd = 8, arrays = ifd + 2 + entries * 12 + 4, blob = arrays + 8 * strips;
  Bytes b = {'I', 'I', 42, 0};
  le32(b, ifd);
  le16(b, entries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    le16(b, tag), le16(b, type), le32(b, count), le32(b, value);
  };
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, 8);  // Deflate
  entry(262, 3, 1, 1);  // MinIsBlack
  entry(273, 4, strips, arrays);
  entry(277, 3, 1, 1);
  entry(278, 4, 1, rowsPerStrip);
  entry(279, 4, strips, arrays + 4 * strips);
  le32(b, 0);
  for (uint32_t i = 0; i < strips; i++) le32(b, blob);
  for (uint32_t i = 0; i < strips; i++) le32(b, static_cast<uint32_t>(packed.size()));
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

// ---- PNG: a valid header claiming w x h, and image data cut short.

void be32(Bytes& b, uint32_t v) { add(b, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
void chunk(Bytes& b, const char* type, const Bytes& data) {
  be32(b, static_cast<uint32_t>(data.size()));
  size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  be32(b, static_cast<uint32_t>(crc32(0, b.data() + start, static_cast<uInt>(b.size() - start))));
}

Bytes cutPng(uint32_t w, uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  add(ihdr, {8, 0, 0, 0, 0});
  chunk(b, "IHDR", ihdr);
  // Rows of zeros (filter byte included) for the first 16 rows only.
  Bytes raw(size_t{w + 1} * 16, 0);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  chunk(b, "IDAT", packed);
  return b;
}

// ---- Float formats: headers that claim far more than the data holds.

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A 1x1 half RGBA OpenEXR file whose data and display windows then say
// otherwise: the box2i values patched in the header.
Bytes exr(Imf::Compression compression, int dataW, int dataH, int displayW, int displayH) {
  std::ostringstream os;
  {
    Imf::StdOSStream out;
    Imf::Header h(1, 1);
    h.compression() = compression;
    Imf::RgbaOutputFile file(out, h, Imf::WRITE_RGBA);
    Imf::Rgba px(0.5f, 0.25f, 1.0f, 1.0f);
    file.setFrameBuffer(&px, 1, 1);
    file.writePixels(1);
    os << out.str();
  }
  const std::string s = os.str();
  Bytes b(s.begin(), s.end());
  auto patch = [&](const std::string& name, int w, int h) {
    const std::string key = name + std::string("\0box2i\0", 7);
    const size_t at = s.find(key) + key.size() + 4;  // after the attribute's size
    for (int i = 0; i < 4; ++i) {
      const uint32_t v = i < 2 ? 0u : static_cast<uint32_t>((i == 2 ? w : h) - 1);
      for (int k = 0; k < 4; ++k) b[at + 4 * static_cast<size_t>(i) + static_cast<size_t>(k)] = uint8_t(v >> (8 * k));
    }
  };
  patch("dataWindow", dataW, dataH);
  patch("displayWindow", displayW, displayH);
  return b;
}

}  // namespace

std::vector<File> allFiles() {
  return {
      {"gif screen 65535x65535, one 1x1 frame", gif(65535, 65535, 0, 0)},
      {"gif 1x1 frame at (65535, 65535)", gif(1, 1, 65535, 65535)},
      {"gif screen 8000x8000, one 1x1 frame", gif(8000, 8000, 0, 0)},
      {"bmp rle8 65535x65535, end of bitmap only", rleBmp(65535, 65535, 1, {0, 1})},
      {"bmp rle4 65535x65535, end of bitmap only", rleBmp(65535, 65535, 2, {0, 1})},
      {"bmp rle8 2147483647x1, end of bitmap only", rleBmp(2147483647, 1, 1, {0, 1})},
      {"bmp rle8 65535x65535, one long delta", rleBmp(65535, 65535, 1, {0, 2, 255, 255, 0, 1})},
      {"jpeg arithmetic progressive 60000x60000 cut in scan 1", arithmeticCut(64)},
      {"jpeg 8192x8192, 10000 progressive scans", manyScans(8192, 10000)},
      {"jpeg 8192x8192, 1000 progressive scans", manyScans(8192, 1000)},
      {"jpeg baseline 60000x60000 from a 16x16 file",
       [] {
         Bytes b = jpeg(16, 16, false, false);
         patchSize(b, 60000, 60000);
         return b;
       }()},
      {"tiff 60000x60000, strips share one deflate blob", sharedStripTiff(60000, 60000, 180)},
      {"tiff 20000x20000, strips share one deflate blob", sharedStripTiff(20000, 20000, 500)},
      {"png 60000x60000, image data cut after 16 rows", cutPng(60000, 60000)},
      {"pfm 60000x60000 with 12 bytes of data", text("PF\n60000 60000\n-1.0\n0123456789ab")},
      {"hdr 32767x60000, one run-length scan line", text("#?RADIANCE\n\n-Y 60000 +X 32767\n\x02\x02\x7f\xff\xff\x01")},
      {"exr 60000x60000 data window, 1x1 of data", exr(Imf::ZIP_COMPRESSION, 60000, 60000, 60000, 60000)},
      {"exr 60000x60000 display window over 1x1 of data", exr(Imf::NO_COMPRESSION, 1, 1, 60000, 60000)},
      {"exr 2000000x1 data window, one chunk", exr(Imf::NO_COMPRESSION, 2000000, 1, 2000000, 1)},
  };
}

}  // namespace glimm::hostile
