#include "hostile_files.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfRgbaFile.h>
#include <ImfStdIO.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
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

// ---- GIF: `frames` frames of 1x1 at the origin on a w x h screen.

Bytes manyFrameGif(uint16_t screenW, uint16_t screenH, int frames, uint8_t disposal) {
  Bytes b = gif(screenW, screenH, 0, 0);
  b.pop_back();  // the trailer
  const size_t frameAt = 13 + 6;
  const Bytes one(b.begin() + static_cast<std::ptrdiff_t>(frameAt), b.end());
  b.resize(frameAt);
  for (int i = 0; i < frames; ++i) {
    add(b, {0x21, 0xF9, 4, static_cast<uint8_t>(disposal << 2), 0, 0, 0, 0});
    b.insert(b.end(), one.begin(), one.end());
  }
  b.push_back(0x3B);
  return b;
}

// ---- Y4M: a header and `frames` frames of `bytes` bytes each, each after `frameLine`.

Bytes y4m(const std::string& header, int frames, size_t bytes, const std::string& frameLine = "FRAME\n") {
  Bytes b(header.begin(), header.end());
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), frameLine.begin(), frameLine.end());
    b.insert(b.end(), bytes, 0x80);
  }
  return b;
}

// ---- GIF: a w x h frame of 11-bit LZW codes (wider than giflib takes), its
// data nothing but clear codes: no pixel comes out of any of them.

Bytes gifClearCodes(uint16_t w, uint16_t h, int blocks) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  le16(b, w);
  le16(b, h);
  add(b, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  b.push_back(0x2C);
  le16(b, 0);
  le16(b, 0);
  le16(b, w);
  le16(b, h);
  add(b, {0, 11});
  // 12-bit codes of 2048: the bytes 00 08 80 repeat.
  for (int i = 0; i < blocks; i++) {
    b.push_back(255);
    for (int k = 0; k < 255; k++) b.push_back(k % 3 == 0 ? 0x00 : k % 3 == 1 ? 0x08 : 0x80);
  }
  add(b, {0, 0x3B});
  return b;
}

// ---- GIF: a 16x16 frame on a 16x16 screen, then a w x h frame of one
// colour coded as densely as LZW allows (each code the longest string yet,
// then the longest again and again): 4 G pixels in 1.6 MB.

Bytes lzwOneColour(uint64_t pixels) {
  Bytes data;
  uint32_t acc = 0;
  int bits = 0, width = 3, next = 6;  // 2-bit codes: clear 4, end 5
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    for (bits += width; bits >= 8; bits -= 8, acc >>= 8) data.push_back(static_cast<uint8_t>(acc));
  };
  put(4);
  put(0);
  for (uint64_t left = pixels - 1; left > 0;) {
    // Code k >= 6 stands for k - 4 zeros: each added as the one before and a zero.
    uint64_t length = static_cast<uint64_t>(next < 4096 ? next : 4095) - 4;
    length = std::min(length, left);
    put(length == 1 ? 0 : static_cast<int>(length + 4));
    left -= length;
    if (next < 4096 && ++next == 1 << width && width < 12) ++width;
  }
  put(5);
  if (bits > 0) data.push_back(static_cast<uint8_t>(acc));
  Bytes b = {2};
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
             data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  b.push_back(0);
  return b;
}

Bytes gifHugeSecondFrame(uint16_t w, uint16_t h, bool interlaced) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x81, 0, 0};
  add(b, {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0});  // 4 colours
  auto frame = [&](uint16_t fw, uint16_t fh, uint8_t flags) {
    b.push_back(0x2C);
    le16(b, 0);
    le16(b, 0);
    le16(b, fw);
    le16(b, fh);
    b.push_back(flags);
    const Bytes data = lzwOneColour(uint64_t{fw} * fh);
    b.insert(b.end(), data.begin(), data.end());
  };
  frame(16, 16, 0);
  frame(w, h, interlaced ? 0x40 : 0);
  b.push_back(0x3B);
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

// ---- JPEG through libjpeg: a w x h grey image of one value, coded as grey
// or (`colour`) as Y'CbCr 4:2:0, which also keeps the decoded planes.

struct Encoded {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~Encoded() { std::free(data); }
};

Bytes jpeg(int w, int h, bool arithmetic, bool progressive, bool colour = false, unsigned restart = 0) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  Encoded out;
  jpeg_mem_dest(&c, &out.data, &out.size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = colour ? 3 : 1;
  c.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  c.arith_code = arithmetic;
  c.restart_interval = restart;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  Bytes row(static_cast<size_t>(w) * (colour ? 3 : 1), 128);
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

// A w x h image with a restart marker after every MCU and a bad Huffman code
// at the start of every restart interval: a warning for each MCU.
Bytes damagedEveryMcu(int w, int h) {
  const Bytes good = jpeg(w, h, false, false, false, 1);
  Bytes b;
  for (size_t i = 0; i < good.size(); i++) {
    b.push_back(good[i]);
    if (i > 0 && good[i - 1] == 0xFF && good[i] >= 0xD0 && good[i] <= 0xD7)
      add(b, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00});  // all one bits: no Huffman code
  }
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

// A 1x1 grey PNG with `chunks` private ancillary chunks whose checksums are
// all wrong before its image data: each one dropped. (Text chunks would be
// refused past libspng's limit of 1000, damaged or not.)
Bytes badChunksPng(int chunks) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  be32(ihdr, 1);
  be32(ihdr, 1);
  add(ihdr, {8, 0, 0, 0, 0});
  chunk(b, "IHDR", ihdr);
  const Bytes body = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'};
  for (int i = 0; i < chunks; i++) {
    chunk(b, "ruNk", body);
    b.back() ^= 1;
  }
  const Bytes raw = {0, 128};
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  chunk(b, "IDAT", packed);
  chunk(b, "IEND", {});
  return b;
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

// ---- ISO-BMFF (HEIF, AVIF): a grid image item around coded tiles taken from
// the solid fixtures (tests/fixtures/codecs/make.py), which code a large
// image in a few hundred bytes.

Bytes fixture(const std::string& name) {
  std::ifstream f(std::string(GLIMM_SOURCE_DIR) + "/tests/fixtures/codecs/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes box(const char* type, const Bytes& body) {
  Bytes b;
  be32(b, static_cast<uint32_t>(body.size() + 8));
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes fullBox(const char* type, uint8_t version, uint32_t flags, Bytes body) {
  Bytes b = {version, uint8_t(flags >> 16), uint8_t(flags >> 8), uint8_t(flags)};
  b.insert(b.end(), body.begin(), body.end());
  return box(type, b);
}

void be16(Bytes& b, uint32_t v) { add(b, {uint8_t(v >> 8), uint8_t(v)}); }
void cat(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The first box of `type` in a file written by an encoder, header included.
Bytes findBox(const Bytes& d, const char* type) {
  auto at = std::search(d.begin(), d.end(), type, type + 4);
  if (at - d.begin() < 4) return {};
  const size_t start = static_cast<size_t>(at - d.begin()) - 4;
  const size_t size = size_t{d[start]} << 24 | size_t{d[start + 1]} << 16 | size_t{d[start + 2]} << 8 | d[start + 3];
  return Bytes(d.begin() + static_cast<std::ptrdiff_t>(start),
               d.begin() + static_cast<std::ptrdiff_t>(std::min(d.size(), start + size)));
}

struct Grid {
  bool avif = false;            // AV1 tiles from solid_4096.avif, else HEVC from solid_512.heic
  uint32_t rows = 1, cols = 1;  // the layout
  uint32_t canvasW = 0, canvasH = 0;
  uint32_t ispeW = 0, ispeH = 0;  // what the grid item's ispe says
  uint32_t items = 0;             // distinct tile items; 0: one per cell
  bool sharedData = false;        // the tile items all point at one copy of the data
};

// ftyp, meta (hdlr, pitm, iinf, iloc, iref, iprp, idat) and mdat: item 1 is
// the grid, items 2... its tiles.
Bytes gridFile(const Grid& g) {
  const Bytes coded = fixture(g.avif ? "solid_4096.avif" : "solid_512.heic");
  const Bytes config = findBox(coded, g.avif ? "av1C" : "hvcC"), mdat = findBox(coded, "mdat");
  const Bytes pixi = g.avif ? findBox(coded, "pixi") : Bytes();
  const Bytes data(mdat.begin() + std::min<std::ptrdiff_t>(8, static_cast<std::ptrdiff_t>(mdat.size())), mdat.end());
  const uint32_t side = g.avif ? 4096 : 512;
  const uint32_t cells = g.rows * g.cols, items = g.items ? g.items : cells;
  const char* codec = g.avif ? "av01" : "hvc1";

  Bytes ftyp;
  add(ftyp, {'m', 'i', 'f', '1', 0, 0, 0, 0, 'm', 'i', 'f', '1'});
  const char* brand = g.avif ? "avif" : "heic";
  ftyp.insert(ftyp.end(), brand, brand + 4);
  ftyp = box("ftyp", ftyp);

  auto meta = [&](uint32_t mdatBody) {
    Bytes hdlr(4, 0);
    add(hdlr, {'p', 'i', 'c', 't'});
    hdlr.resize(hdlr.size() + 13, 0);
    Bytes pitm;
    be16(pitm, 1);
    Bytes infos;
    be16(infos, items + 1);
    for (uint32_t id = 1; id <= items + 1; ++id) {
      Bytes e;
      be16(e, id);
      be16(e, 0);
      const char* type = id == 1 ? "grid" : codec;
      e.insert(e.end(), type, type + 4);
      e.push_back(0);
      cat(infos, fullBox("infe", 2, 0, e));
    }
    Bytes iloc = {0x44, 0x00};  // 4-byte offsets and lengths, no base offset
    be16(iloc, items + 1);
    const bool wide = g.canvasW > 65535 || g.canvasH > 65535;
    const uint32_t gridBytes = wide ? 12 : 8;
    for (uint32_t id = 1; id <= items + 1; ++id) {
      be16(iloc, id);
      be16(iloc, id == 1 ? 1 : 0);  // the grid's description in idat, the tiles in mdat
      be16(iloc, 0);
      be16(iloc, 1);
      const uint32_t copy = g.sharedData ? 0 : id - 2;
      be32(iloc, id == 1 ? 0 : mdatBody + copy * static_cast<uint32_t>(data.size()));
      be32(iloc, id == 1 ? gridBytes : static_cast<uint32_t>(data.size()));
    }
    Bytes dimg;
    be16(dimg, 1);
    be16(dimg, cells);
    for (uint32_t c = 0; c < cells; ++c) be16(dimg, 2 + c % items);
    auto ispe = [](uint32_t w, uint32_t h) {
      Bytes b;
      be32(b, w);
      be32(b, h);
      return fullBox("ispe", 0, 0, b);
    };
    Bytes ipco = ispe(g.ispeW, g.ispeH);
    cat(ipco, ispe(side, side));
    cat(ipco, config);
    cat(ipco, pixi);  // AVIF's bit depths, wanted on every image item
    const uint8_t more = pixi.empty() ? 0 : 1;
    Bytes ipma;
    be32(ipma, items + 1);
    for (uint32_t id = 1; id <= items + 1; ++id) {
      be16(ipma, id);
      if (id == 1) {
        add(ipma, {uint8_t(1 + more), 1});
      } else {
        add(ipma, {uint8_t(2 + more), 2, 0x83});  // ispe, and the decoder configuration as essential
      }
      if (more) ipma.push_back(4);
    }
    Bytes iprp = box("ipco", ipco);
    cat(iprp, fullBox("ipma", 0, 0, ipma));
    Bytes grid = {0, uint8_t(wide ? 1 : 0), uint8_t(g.rows - 1), uint8_t(g.cols - 1)};
    if (wide) {
      be32(grid, g.canvasW);
      be32(grid, g.canvasH);
    } else {
      be16(grid, g.canvasW);
      be16(grid, g.canvasH);
    }
    Bytes body = fullBox("hdlr", 0, 0, hdlr);
    cat(body, fullBox("pitm", 0, 0, pitm));
    cat(body, fullBox("iinf", 0, 0, infos));
    cat(body, fullBox("iloc", 1, 0, iloc));
    cat(body, fullBox("iref", 0, 0, box("dimg", dimg)));
    cat(body, box("iprp", iprp));
    cat(body, box("idat", grid));
    return fullBox("meta", 0, 0, body);
  };
  // The tiles' offsets depend on the size of the meta box, which they do not change.
  const uint32_t mdatBody = static_cast<uint32_t>(ftyp.size() + meta(0).size() + 8);
  Bytes file = ftyp;
  cat(file, meta(mdatBody));
  Bytes payload;
  for (uint32_t i = 0; i < (g.sharedData ? 1 : items); ++i) cat(payload, data);
  cat(file, box("mdat", payload));
  return file;
}

// ---- WebP: an animation of three 1x1 lossless frames on a w x h canvas.

void le24(Bytes& b, uint32_t v) { add(b, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)}); }

Bytes riffChunk(const char* type, const Bytes& data) {
  Bytes b(type, type + 4);
  le32(b, static_cast<uint32_t>(data.size()));
  cat(b, data);
  if (data.size() & 1) b.push_back(0);
  return b;
}

Bytes webpCanvas(uint32_t w, uint32_t h) {
  const uint8_t px[4] = {200, 100, 50, 255};
  uint8_t* out = nullptr;
  const size_t n = WebPEncodeLosslessRGBA(px, 1, 1, 4, &out);
  // The simple file the encoder writes: RIFF, WEBP, then the VP8L chunk's header and data.
  const Bytes bits(out + std::min<size_t>(20, n), out + n);
  WebPFree(out);
  Bytes vp8x = {0x02, 0, 0, 0};  // animation
  le24(vp8x, w - 1);
  le24(vp8x, h - 1);
  Bytes body = {'W', 'E', 'B', 'P'};
  cat(body, riffChunk("VP8X", vp8x));
  cat(body, riffChunk("ANIM", {0, 0, 0, 0, 0, 0}));
  const uint32_t at[3][2] = {{0, 0}, {w / 4, h / 4}, {w - 2, h - 2}};
  for (const auto& xy : at) {
    Bytes frame;
    le24(frame, xy[0] / 2);
    le24(frame, xy[1] / 2);
    le24(frame, 0);
    le24(frame, 0);
    le24(frame, 100);
    frame.push_back(0);
    cat(frame, riffChunk("VP8L", bits));
    cat(body, riffChunk("ANMF", frame));
  }
  Bytes b = {'R', 'I', 'F', 'F'};
  le32(b, static_cast<uint32_t>(body.size()));
  cat(b, body);
  return b;
}

// ---- Float formats: headers that claim far more than the data holds.

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A 1x1 half RGBA OpenEXR file whose data and display windows then say
// otherwise: the box2i values patched in the header.
Bytes exr(Imf::Compression compression, int dataW, int dataH, int displayW, int displayH) {
  std::string s;
  {
    Imf::StdOSStream out;
    Imf::Header h(1, 1);
    h.compression() = compression;
    Imf::RgbaOutputFile file(out, h, Imf::WRITE_RGBA);
    Imf::Rgba px(0.5f, 0.25f, 1.0f, 1.0f);
    file.setFrameBuffer(&px, 1, 1);
    file.writePixels(1);
    s = out.str();
  }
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

// An attribute put in front of the header's own (which OpenEXR's two
// readers take differently when the file gives it again), the `chunks`
// offsets of the table after the header moved on by as much.
Bytes exrWithFirst(const Bytes& file, int chunks, const std::string& name, const std::string& type,
                   const Bytes& value) {
  Bytes attribute;
  for (const std::string* word : {&name, &type}) {
    for (char c : *word) attribute.push_back(static_cast<uint8_t>(c));
    attribute.push_back(0);
  }
  le32(attribute, static_cast<uint32_t>(value.size()));
  cat(attribute, value);
  size_t at = 8;  // the header's attributes: name, type, size, value; then an empty name
  while (file[at] != 0) {
    at = static_cast<size_t>(std::find(file.begin() + static_cast<std::ptrdiff_t>(at), file.end(), 0) - file.begin());
    at = static_cast<size_t>(std::find(file.begin() + static_cast<std::ptrdiff_t>(at + 1), file.end(), 0) -
                             file.begin()) +
         1;
    at += 4 + (file[at] | file[at + 1] << 8 | file[at + 2] << 16 | size_t{file[at + 3]} << 24);
  }
  Bytes b = file;
  for (int i = 0; i < chunks; ++i) {
    const size_t entry = at + 1 + 8 * static_cast<size_t>(i);
    uint64_t offset = 0;
    for (int k = 7; k >= 0; --k) offset = offset << 8 | b[entry + static_cast<size_t>(k)];
    offset += attribute.size();
    for (int k = 0; k < 8; ++k) b[entry + static_cast<size_t>(k)] = static_cast<uint8_t>(offset >> (8 * k));
  }
  b.insert(b.begin() + 8, attribute.begin(), attribute.end());
  return b;
}

Bytes box2i(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Bytes v;
  for (int32_t n : {x0, y0, x1, y1}) le32(v, static_cast<uint32_t>(n));
  return v;
}

// A real ZIP file of one chunk with these windows, its pixels all alike.
Bytes exrWindows(const Imath::Box2i& data, const Imath::Box2i& display) {
  Imf::StdOSStream out;
  {
    Imf::Header h(display, data);
    h.compression() = Imf::ZIP_COMPRESSION;
    Imf::RgbaOutputFile file(out, h, Imf::WRITE_RGBA);
    const int w = data.max.x - data.min.x + 1, rows = data.max.y - data.min.y + 1;
    std::vector<Imf::Rgba> px(static_cast<size_t>(w) * static_cast<size_t>(rows), Imf::Rgba(0.5f, 0.25f, 1.0f, 1.0f));
    file.setFrameBuffer(px.data() - data.min.x - static_cast<std::ptrdiff_t>(data.min.y) * w, 1,
                        static_cast<size_t>(w));
    file.writePixels(rows);
  }  // the offset table is written as the file closes
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

// A real file whose data window is `second`, given a first data window of
// 4x4 in front (the core library's, the size the display window has); the
// reader keeps `second`.
Bytes exrTwoDataWindows(const Imath::Box2i& second) {
  const Imath::Box2i four(Imath::V2i(0, 0), Imath::V2i(3, 3));
  return exrWithFirst(exrWindows(second, four), 1, "dataWindow", "box2i", box2i(0, 0, 3, 3));
}

// A 1 x rows file whose offset table the file can hold: zeros as long as the
// table, after a 1x1 file patched to that size.
Bytes exrTall(Imf::Compression compression, int rows, int linesPerChunk) {
  Bytes b = exr(compression, 1, rows, 1, rows);
  b.resize(b.size() + (static_cast<size_t>(rows) / static_cast<size_t>(linesPerChunk) + 1) * 8);
  return b;
}

// A 1x1 file whose channel list holds half channels of these names beside
// its own (its pixel data left as it is).
Bytes exrChannels(const std::vector<std::string>& names) {
  const Bytes file = exr(Imf::NO_COMPRESSION, 1, 1, 1, 1);
  static const char key[] = "channels\0chlist";  // with its terminator: both names
  const size_t at =
      static_cast<size_t>(std::search(file.begin(), file.end(), key, key + sizeof key) - file.begin()) + sizeof key;
  const uint32_t size = file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24;
  Bytes list(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
             file.begin() + static_cast<std::ptrdiff_t>(at + 4 + size - 1));  // without the terminator
  for (const std::string& name : names) {
    for (char c : name) list.push_back(static_cast<uint8_t>(c));
    list.push_back(0);
    le32(list, 1);  // half
    le32(list, 0);  // linear, reserved
    le32(list, 1);
    le32(list, 1);  // sampling
  }
  list.push_back(0);
  Bytes b(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
  le32(b, static_cast<uint32_t>(list.size()));
  cat(b, list);
  b.insert(b.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 4 + size), file.end());
  return b;
}

std::vector<std::string> numbered(int n) {
  std::vector<std::string> names;
  // Appended: GCC 12 warns falsely (-Wrestrict) on a literal put in front.
  for (int i = 0; i < n; ++i) names.push_back(std::string("c").append(std::to_string(i)));
  return names;
}

// A real ZIP file of all-zero half channels over a display window, one part
// a list of channel names and a data window (several: a multi-part file).
struct ExrPart {
  std::vector<std::string> channels;
  Imath::Box2i data;
};
Bytes exrParts(const Imath::Box2i& display, const std::vector<ExrPart>& parts) {
  Imf::StdOSStream out;
  {
    std::vector<Imf::Header> headers;
    for (size_t i = 0; i < parts.size(); ++i) {
      Imf::Header h(display, parts[i].data);
      h.compression() = Imf::ZIP_COMPRESSION;
      for (const std::string& c : parts[i].channels) h.channels().insert(c, Imf::Channel(Imf::HALF));
      if (parts.size() > 1) h.setName(std::string("part").append(std::to_string(i))), h.setType(Imf::SCANLINEIMAGE);
      headers.push_back(h);
    }
    // Every row is the one row of zeros: a row stride of 0.
    std::vector<uint16_t> zeros;
    auto frameBuffer = [&zeros](const ExrPart& p) {
      zeros.assign(static_cast<size_t>(p.data.max.x - p.data.min.x + 1), 0);
      char* base = reinterpret_cast<char*>(zeros.data()) - static_cast<std::ptrdiff_t>(p.data.min.x) * 2;
      Imf::FrameBuffer fb;
      for (const std::string& c : p.channels) fb.insert(c, Imf::Slice(Imf::HALF, base, 2, 0));
      return fb;
    };
    auto rows = [](const ExrPart& p) { return p.data.max.y - p.data.min.y + 1; };
    if (parts.size() == 1) {
      Imf::OutputFile file(out, headers[0]);
      file.setFrameBuffer(frameBuffer(parts[0]));
      file.writePixels(rows(parts[0]));
    } else {
      Imf::MultiPartOutputFile file(out, headers.data(), static_cast<int>(headers.size()));
      for (size_t i = 0; i < parts.size(); ++i) {
        Imf::OutputPart part(file, static_cast<int>(i));
        part.setFrameBuffer(frameBuffer(parts[i]));
        part.writePixels(rows(parts[i]));
      }
    }
  }  // the offset tables are written as the file closes
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

Imath::Box2i exrBox(int x0, int y0, int x1, int y1) { return Imath::Box2i(Imath::V2i(x0, y0), Imath::V2i(x1, y1)); }

}  // namespace

// A real grid of 2x2 tiles with one bit of its description (idat: layout
// and canvas size) flipped, each bit in turn: what a damaged photo does.
std::vector<File> flippedGrids() {
  const Bytes good = gridFile({false, 2, 2, 1024, 1024, 1024, 1024});
  const size_t at = static_cast<size_t>(std::search(good.begin(), good.end(), "idat", "idat" + 4) - good.begin()) + 4;
  std::vector<File> files;
  for (size_t bit = 0; bit < 64; ++bit) {
    Bytes b = good;
    b[at + bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
    files.push_back({"heif 1024x1024 grid, bit " + std::to_string(bit) + " of its description flipped", b});
  }
  return files;
}

std::vector<File> allFiles() {
  std::vector<File> files = flippedGrids();
  std::vector<File> more = {
      {"gif screen 65535x65535, one 1x1 frame", gif(65535, 65535, 0, 0)},
      {"gif 1x1 frame at (65535, 65535)", gif(1, 1, 65535, 65535)},
      {"gif screen 8000x8000, one 1x1 frame", gif(8000, 8000, 0, 0)},
      {"gif 8000x8000 frame of 11-bit codes, 1 MB of clear codes", gifClearCodes(8000, 8000, 4000)},
      {"bmp rle8 65535x65535, end of bitmap only", rleBmp(65535, 65535, 1, {0, 1})},
      {"bmp rle4 65535x65535, end of bitmap only", rleBmp(65535, 65535, 2, {0, 1})},
      {"bmp rle8 2147483647x1, end of bitmap only", rleBmp(2147483647, 1, 1, {0, 1})},
      {"bmp rle8 65535x65535, one long delta", rleBmp(65535, 65535, 1, {0, 2, 255, 255, 0, 1})},
      {"jpeg arithmetic progressive 60000x60000 cut in scan 1", arithmeticCut(64)},
      {"jpeg 8192x8192, 10000 progressive scans", manyScans(8192, 10000)},
      {"jpeg 8192x8192, 1000 progressive scans", manyScans(8192, 1000)},
      // Shown: its pixels (and the grey plane) are what the file codes.
      {"jpeg 4096x4096, every one of 262144 MCUs warns", damagedEveryMcu(4096, 4096), (64 + 16) * 1024},
      {"jpeg baseline 60000x60000 from a 16x16 file",
       [] {
         Bytes b = jpeg(16, 16, false, false);
         patchSize(b, 60000, 60000);
         return b;
       }()},
      {"jpeg Y'CbCr 4:2:0 60000x60000 from a 16x16 file, planes kept",
       [] {
         Bytes b = jpeg(16, 16, false, false, true);
         patchSize(b, 60000, 60000);
         return b;
       }()},
      {"jpeg Y'CbCr 4:2:0 progressive 8192x8192 from a 16x16 file, planes kept",
       [] {
         Bytes b = jpeg(16, 16, false, true, true);
         patchSize(b, 8192, 8192);
         return b;
       }()},
      // Small enough to be filled in whatever the file's size (4 megapixels).
      {"jpeg Y'CbCr 4:2:0 progressive 2048x2048 from a 16x16 file, filled in",
       [] {
         Bytes b = jpeg(16, 16, false, true, true);
         patchSize(b, 2048, 2048);
         return b;
       }()},
      {"tiff 60000x60000, strips share one deflate blob", sharedStripTiff(60000, 60000, 180)},
      {"tiff 20000x20000, strips share one deflate blob", sharedStripTiff(20000, 20000, 500)},
      {"png 60000x60000, image data cut after 16 rows", cutPng(60000, 60000)},
      {"png 1x1 after 200000 chunks with wrong checksums", badChunksPng(200000)},
      {"gif screen 2000x2000, 100000 1x1 frames, the last", manyFrameGif(2000, 2000, 100000, 1), 0, 10, 99999},
      {"gif screen 2000x2000, 100000 1x1 frames disposed to previous, the last", manyFrameGif(2000, 2000, 100000, 3), 0,
       10, 99999},
      {"gif screen 2000x2000, 100000 1x1 frames, one past the last", manyFrameGif(2000, 2000, 100000, 1), 0, 10,
       100000},
      {"y4m 60000x60000 4:2:0, a 1 KiB frame", y4m("YUV4MPEG2 W60000 H60000 C420jpeg\n", 1, 1024)},
      {"y4m 8000x8000 4:4:4 p16, frame cut after 64 KiB", y4m("YUV4MPEG2 W8000 H8000 C444p16\n", 1, 65536)},
      {"y4m 1x1 mono, 1000000 frames, the last", y4m("YUV4MPEG2 W1 H1 Cmono\n", 1000000, 1), 0, 10, 999999},
      {"y4m 1x1 mono, 300000 frames with parameters, the last",
       y4m("YUV4MPEG2 W1 H1 Cmono\n", 300000, 1, "FRAME Ip XA=1\n"), 0, 10, 299999},
      {"y4m 1x1 mono, 1000 frames, frame 2^62", y4m("YUV4MPEG2 W1 H1 Cmono\n", 1000, 1), 0, 10, int64_t{1} << 62},
      {"pfm 60000x60000 with 12 bytes of data", text("PF\n60000 60000\n-1.0\n0123456789ab")},
      {"hdr 32767x60000, one run-length scan line", text("#?RADIANCE\n\n-Y 60000 +X 32767\n\x02\x02\x7f\xff\xff\x01")},
      {"exr 60000x60000 data window, 1x1 of data", exr(Imf::ZIP_COMPRESSION, 60000, 60000, 60000, 60000)},
      {"exr 60000x60000 display window over 1x1 of data", exr(Imf::NO_COMPRESSION, 1, 1, 60000, 60000)},
      {"exr 2000000x1 data window, one chunk", exr(Imf::NO_COMPRESSION, 2000000, 1, 2000000, 1)},
      // A band for data outside the display window holds only the rows read at once.
      {"exr 255000x1 data window beside a 1x1 display window", exr(Imf::NO_COMPRESSION, 255000, 1, 1, 1)},
      // Whole lines of the data window are decoded: a band no file this
      // small could fill is refused (found by fuzzing).
      {"exr 4784141x9 ZIP data window beside a 13x9 display window", exr(Imf::ZIP_COMPRESSION, 4784141, 9, 13, 9)},
      // OpenEXR's core library keeps the first of two data windows, its
      // reader the last: refused before either reads the header.
      {"exr 4x4 data window, then a second one of 4001x4",
       exrTwoDataWindows(Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(4000, 3)))},
      {"exr 4x4 data window, then a second one from x = -3000",
       exrTwoDataWindows(Imath::Box2i(Imath::V2i(-3000, 0), Imath::V2i(3, 3)))},
      // The reader's tables, 16 bytes a row, are refused before it opens.
      {"exr 1x125000000 DWAB", exrTall(Imf::DWAB_COMPRESSION, 125000000, 256)},
      {"exr 1x75000000 DWAB", exrTall(Imf::DWAB_COMPRESSION, 75000000, 256)},
      {"exr 80000 channels", exrChannels(numbered(80000))},
      // Every channel is kept, each at its own type over its part's data.
      {"exr 1024 half channels of 128x128", exrParts(exrBox(0, 0, 127, 127), {{numbered(1024), exrBox(0, 0, 127, 127)}}),
       32 * 1024},
      {"exr 1024 channels, 4096x4096 display window around 1x1 of data",
       exrParts(exrBox(0, 0, 4095, 4095), {{numbered(1024), exrBox(7, 7, 7, 7)}})},
      {"exr 1025 channels", exrChannels(numbered(1021))},
      {"exr 255-byte channel names", exrParts(exrBox(0, 0, 15, 15), {{{std::string(253, 'n').append(".R"),
                                                                        std::string(253, 'n').append(".G"),
                                                                        std::string(255, 'z')},
                                                                       exrBox(0, 0, 15, 15)}})},
      {"exr a 256-byte channel name", exrChannels({std::string(256, 'n')})},
      {"exr channel R given twice", exrChannels({"R"})},
      {"exr channels Z given 500 times", exrChannels(std::vector<std::string>(500, "Z"))},
      {"exr parts of different sizes: 4000x4000 of data beside a 16x16 image",
       exrParts(exrBox(0, 0, 15, 15), {{{"R", "G", "B"}, exrBox(0, 0, 15, 15)}, {{"Z"}, exrBox(-2000, -2000, 1999, 1999)}})},
      {"exr parts of different sizes: 8 parts, data far outside the image",
       exrParts(exrBox(0, 0, 15, 15), std::vector<ExrPart>(8, {{"Y", "Z"}, exrBox(100000, 100000, 100063, 100063)}))},
      // Pixels no data covers are never touched.
      {"exr 4096x4096 display window around 1x1 of data", exr(Imf::NO_COMPRESSION, 1, 1, 4096, 4096)},
      {"exr 13432310x1 display window around 1x1 of data", exr(Imf::NO_COMPRESSION, 1, 1, 13432310, 1)},
      {"gif screen 11312x3084, two 1x1 frames, the second", manyFrameGif(11312, 3084, 2, 1), 0, 10, 1},
      // Only the rows on the screen are decoded; the rest is walked past.
      {"gif 65535x65535 second frame on a 16x16 screen", gifHugeSecondFrame(65535, 65535, false), 0, 10, 1},
      {"gif 65535x65535 interlaced second frame on a 16x16 screen", gifHugeSecondFrame(65535, 65535, true), 0, 10,
       1},
      // The canvas libheif allocates is the grid's, whatever the ispe says.
      {"heif grid 16384x16384 under an ispe of 512x512", gridFile({false, 1, 1, 16384, 16384, 512, 512})},
      {"heif grid 30000x30000 under an ispe of 512x512", gridFile({false, 1, 1, 30000, 30000, 512, 512})},
      {"heif grid 16384x16384 made of one 512x512 tile", gridFile({false, 1, 1, 16384, 16384, 16384, 16384})},
      {"heif grid 16384x16384, one tile referenced 1024 times",
       gridFile({false, 32, 32, 16384, 16384, 16384, 16384, 1})},
      {"avif grid 16384x16384, 4x4 tiles sharing one extent",
       gridFile({true, 4, 4, 16384, 16384, 16384, 16384, 16, true})},
      {"avif grid 16384x16384, one tile referenced 16 times", gridFile({true, 4, 4, 16384, 16384, 16384, 16384, 1})},
      // The canvas is allocated and never touched outside the frame shown.
      {"webp animation, three 1x1 frames on 16384x16384", webpCanvas(16384, 16384)},
      {"webp animation, three 1x1 frames on 46340x46340", webpCanvas(46340, 46340)},
      {"webp animation, three 1x1 frames on 16384x16384, the last", webpCanvas(16384, 16384), 0, 10, 2},
      // A real image coded in a few kilobytes: the pixels are written (256
      // MiB) and libjxl's working memory is what its decoder counts.
      {"jxl solid 8192x8192", fixture("solid_8192.jxl"), (256 + 166) * 1024, 60},
      // Header words quoted in the error are escaped.
      {"pam whose tuple type holds control bytes",
       [] {
         const std::string s =
             "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE \x1b]0;x\x07\xff\x9b\nENDHDR\nabcd";
         return Bytes(s.begin(), s.end());
       }()},
  };
  files.insert(files.begin(), more.begin(), more.end());
  return files;
}

std::vector<File> largeFiles() {
  return {
      {"avif grid 16384x16384 of 16 distinct tiles", gridFile({true, 4, 4, 16384, 16384, 16384, 16384})},
      {"heif grid 16384x16384 of 1024 distinct tiles", gridFile({false, 32, 32, 16384, 16384, 16384, 16384})},
      {"heif grid 1024x1024 of 4 distinct tiles", gridFile({false, 2, 2, 1024, 1024, 1024, 1024})},
  };
}

}  // namespace glimm::hostile
