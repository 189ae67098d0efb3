#include "imageio/tiff.h"

#include <tiffio.h>

#include "imageio/tiff_lab.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color/exposure.h"

namespace glimm {
namespace {

// Largest single buffer libtiff or this decoder may allocate besides the
// output image (and never more than the memory budget), so that a hostile
// header cannot balloon memory.
constexpr uint64_t kMaxBufferCap = uint64_t{256} << 20;
uint64_t maxBuffer() { return std::min(kMaxBufferCap, imageMemoryLimit()); }

// ---- libtiff plumbing: client I/O over a Reader, errors captured, never printed.

struct Client {
  Reader* in;
  std::string error;  // the first error libtiff reported
};

tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
  if (n <= 0) return 0;
  return static_cast<tmsize_t>(static_cast<Client*>(h)->in->read(buf, static_cast<size_t>(n)));
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekProc(thandle_t h, toff_t off, int whence) {
  Reader* in = static_cast<Client*>(h)->in;
  uint64_t base = whence == SEEK_CUR ? in->tell() : whence == SEEK_END ? in->size() : 0;
  uint64_t target = base + off;
  if (target < base || !in->seek(target)) return static_cast<toff_t>(-1);
  return target;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Client*>(h)->in->size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// The handle's name, which libtiff puts in front of many messages.
constexpr const char* kName = "tiff";

// libtiff's short reads and seeks past the end name a row it never set
// ("Read error at scanline 4294967295; got 10 bytes, expected 100"): said
// as what is wrong, the place being named by the caller.
std::string readableCause(const std::string& m) {
  unsigned long long got = 0, expected = 0;
  if (m.starts_with("Read error ") &&
      std::sscanf(m.c_str(), "%*[^;]; got %llu bytes, expected %llu", &got, &expected) == 2)
    return "the file holds " + std::to_string(got) + " of the " + std::to_string(expected) +
           " bytes it gives for it (truncated or damaged)";
  if (m.starts_with("Seek error at ")) return "it lies past the end of the file (truncated or damaged)";
  return m;
}

// Keeps libtiff's first error, without the function name libtiff passes as
// module or the handle's name at the start of the message.
int captureError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* c = static_cast<Client*>(user);
  if (c->error.empty()) {
    char msg[512];
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    const std::string prefix = std::string(kName) + ": ";
    // Messages may quote the file's own strings.
    c->error =
        readableCause(fileText(std::strncmp(msg, prefix.c_str(), prefix.size()) == 0 ? msg + prefix.size() : msg, 200));
  }
  return 1;  // handled: the global handler is not called
}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Some messages are issued without a handle and reach only the global
// handlers, which print to stderr by default.
void silenceGlobalHandlers() {
  static const bool done = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)done;
}

// A buffer libtiff fills: left uninitialised, so that memory is only touched
// as far as decoding gets.
std::unique_ptr<uint8_t[]> scratch(uint64_t bytes) { return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]); }

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// What failed, then libtiff's reason when it gave one.
Error failure(const Client& c, const std::string& what) {
  return Error(what + (c.error.empty() ? "" : ": " + c.error));
}

// Whole strips up to this size are decoded at once (libtiff's fastest path,
// and it tolerates PackBits runs that cross rows); larger ones row by row.
constexpr uint64_t kMaxStrip = uint64_t{16} << 20;

// The most bytes of samples one byte of stored data can expand to, for the
// compressions where that is bounded; 0 for the others (fax, LZMA, Zstandard,
// ... whose ratio has no useful bound).
uint64_t maxExpansion(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS:  // a run of 128 bytes from 2
      return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:  // zlib's limit is 1032:1
      return 1032;
    case COMPRESSION_JPEG:  // at least 2 bits for the 64 samples of a Huffman-coded block
      return 256;
    case COMPRESSION_LZW:  // at most 4096 bytes from one code of 9 bits or more
      return 4096;
    default: return 0;
  }
}

// Strips and tiles may all point at the same bytes, so a tiny file can make
// the decoder inflate one blob again and again into a huge image. For the
// compressions whose expansion is bounded, the whole file must be able to
// hold the image's samples; other compressions cost what their output does.
// Images of a few megabytes cost little whatever their data, and a file cut
// short keeps the error that names where it ends.
Error checkPlausibleSize(TIFF* tif, const Client& c, uint64_t fileSize, uint32_t w, uint32_t h) {
  uint16_t bits = 1, spp = 1, compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const uint64_t ratio = maxExpansion(compression);
  const unsigned __int128 samples = static_cast<unsigned __int128>(w) * h * spp * bits / 8;
  const unsigned __int128 most =
      std::max<unsigned __int128>(static_cast<unsigned __int128>(fileSize) * ratio, kMaxStrip);
  if (ratio == 0 || samples <= most) return Error();
  return failure(c, "a file of " + std::to_string(fileSize) + " bytes cannot hold " + std::to_string(w) + "x" +
                        std::to_string(h) + " pixels in this compression");
}

// Whether whole strips and tiles must be cleared before libtiff decodes into
// them: it inflates a whole Deflate strip or tile with libdeflate, and takes
// a stream that holds more than the strip as a success although libdeflate
// then leaves the end of the output unwritten. Cleared, that end is zero,
// not whatever the buffer held. (zlib, which fills every byte, would halve
// the speed of every Deflate file.)
bool clearBeforeDecoding(TIFF* tif) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  return compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
}

// ---- sample layouts read by this decoder itself, so stored values come back exactly.

enum class Model { Grey, Rgb, Palette, Cmyk, Lab };
enum class Alpha { None, Unassociated, Associated };

struct Layout {
  Model model = Model::Grey;
  Alpha alpha = Alpha::None;
  bool invert = false;    // MinIsWhite grey
  bool planar = false;    // one plane per sample
  bool floats = false;    // IEEE floats of 16 or 32 bits, kept in the samples only
  bool isSigned = false;  // two's complement integers: offset as they are read (flipSigns)
  int spp = 1;
  int bits = 8;
  uint8_t palette[256][3] = {};
  std::unique_ptr<LabToSrgb> lab;  // for Model::Lab

  int colours() const {
    switch (model) {
      case Model::Rgb:
      case Model::Lab: return 3;
      case Model::Cmyk: return 4;
      default: return 1;
    }
  }
  // The RGBA channel that sample s fills, or -1 when it is not shown.
  int channelOf(int s) const {
    if (s < colours()) return s;
    if (s == colours() && alpha != Alpha::None) return 3;
    return -1;
  }
};

// The top 8 bits of 12-bit samples (packed two in three bytes, first sample
// in the high bits) or 32-bit ones (in this machine's byte order: libtiff
// swaps them).
void unpackWide(const uint8_t* src, uint8_t* dst, size_t n, int bits) {
  if (bits == 32) {
    for (size_t i = 0; i < n; ++i) {
      uint32_t v;
      std::memcpy(&v, src + 4 * i, 4);
      dst[i] = static_cast<uint8_t>(v >> 24);
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = src + i / 2 * 3;
    dst[i] = i % 2 == 0 ? p[0] : static_cast<uint8_t>((p[1] & 0x0F) << 4 | p[2] >> 4);
  }
}

// Unpacks n samples of `bits` bits to one byte each: 12-, 16- and 32-bit
// samples give their top 8 bits, narrower ones are scaled to 0..255 unless
// they are palette indices.
void unpack(const uint8_t* src, uint8_t* dst, size_t n, int bits, bool scale) {
  if (bits == 12 || bits == 32) {
    unpackWide(src, dst, n, bits);
    return;
  }
  if (bits == 16) {
    // libtiff has already put the samples in this machine's byte order.
    for (size_t i = 0; i < n; ++i) {
      uint16_t v;
      std::memcpy(&v, src + 2 * i, 2);
      dst[i] = static_cast<uint8_t>(v >> 8);
    }
    return;
  }
  unsigned mask = (1u << bits) - 1, factor = scale ? 255 / mask : 1;
  for (size_t i = 0; i < n; ++i) {
    size_t bit = i * static_cast<size_t>(bits);
    unsigned v = (src[bit >> 3] >> (8 - bits - static_cast<int>(bit & 7))) & mask;
    dst[i] = static_cast<uint8_t>(v * factor);
  }
}

// Signed integers of 8, 16 or 32 bits (this machine's byte order: libtiff
// swaps them) offset by half their range, as SampleFormat holds them: the
// sign bit flipped. From then on they are read as unsigned ones, so the
// raster shows them by the unsigned rule, their top 8 bits: the least value
// black, zero mid-grey (128), the greatest white. ImageMagick shows 16-bit
// signed grey so; its 8- and 32-bit readings take the bits as unsigned (-1
// white, 0 black), and PIL's clips negative values to black.
void flipSigns(uint8_t* row, size_t n, int bits) {
  const size_t bytes = static_cast<size_t>(bits) / 8;
  for (size_t i = 0; i < n; ++i) {
    uint8_t* p = row + i * bytes;
    if constexpr (std::endian::native == std::endian::little)
      p[bytes - 1] ^= 0x80;
    else
      p[0] ^= 0x80;
  }
}

// Ink amounts to RGB by the rule of libtiff's reader for 8-bit CMYK (which
// reads those files): R = (255 - K) * (255 - C) / 255, truncated.
void cmykToRgb(uint8_t* p) {
  const unsigned k = 255u - p[3];
  for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(k * (255u - p[c]) / 255u);
  p[3] = 255;
}

// Converts one row of interleaved samples to RGBA.
void convertRow(const Layout& L, const uint8_t* src, uint8_t* tmp, uint8_t* dst, size_t w) {
  const size_t spp = static_cast<size_t>(L.spp);
  if (L.model == Model::Lab) L.lab->convert(src, L.bits, L.spp, dst, w);
  const uint8_t* s = src;
  if (L.bits != 8) {
    unpack(src, tmp, w * spp, L.bits, L.model != Model::Palette);
    s = tmp;
  }
  const bool alpha = L.alpha != Alpha::None;
  const size_t a = static_cast<size_t>(L.colours());
  switch (L.model) {
    case Model::Grey:
      for (size_t x = 0; x < w; ++x, s += spp, dst += 4) {
        uint8_t g = L.invert ? static_cast<uint8_t>(255 - s[0]) : s[0];
        dst[0] = dst[1] = dst[2] = g;
        dst[3] = alpha ? s[a] : 255;
      }
      break;
    case Model::Rgb:
      for (size_t x = 0; x < w; ++x, s += spp, dst += 4) {
        dst[0] = s[0];
        dst[1] = s[1];
        dst[2] = s[2];
        dst[3] = alpha ? s[a] : 255;
      }
      break;
    case Model::Palette:
      for (size_t x = 0; x < w; ++x, dst += 4) {
        const uint8_t* c = L.palette[s[x]];
        dst[0] = c[0];
        dst[1] = c[1];
        dst[2] = c[2];
        dst[3] = 255;
      }
      break;
    case Model::Cmyk:
      for (size_t x = 0; x < w; ++x, s += spp, dst += 4) {
        std::memcpy(dst, s, 4);
        cmykToRgb(dst);
      }
      break;
    case Model::Lab:  // colour converted above
      for (size_t x = 0; x < w; ++x, s += spp, dst += 4) dst[3] = alpha ? s[a] : 255;
      break;
  }
}

// Puts one row of a single sample plane into RGBA channel ch.
void placeRow(const Layout& L, const uint8_t* src, uint8_t* tmp, uint8_t* dst, size_t w, int ch) {
  const uint8_t* s = src;
  if (L.bits != 8) {
    unpack(src, tmp, w, L.bits, true);
    s = tmp;
  }
  dst += ch;
  for (size_t x = 0; x < w; ++x, dst += 4) *dst = s[x];
}

// After all planes are placed: grey fills G and B, inks (placed in R, G, B,
// A) become colours, absent alpha is opaque.
void completePlanar(const Layout& L, Image& out) {
  for (int64_t y = 0; y < out.height; ++y) {
    uint8_t* p = out.row(y);
    for (int64_t x = 0; x < out.width; ++x, p += 4) {
      if (L.model == Model::Cmyk) {
        cmykToRgb(p);
        continue;
      }
      if (L.model == Model::Grey) {
        if (L.invert) p[0] = static_cast<uint8_t>(255 - p[0]);
        p[1] = p[2] = p[0];
      }
      if (L.alpha == Alpha::None) p[3] = 255;
    }
  }
}

// Associated (premultiplied) colour back to straight colour, rounded to
// nearest: c * 255 / a + 0.5, at most 255. Pixels with alpha 0 keep their
// stored colour.
void unpremultiply(Image& out) {
  uint8_t* p = out.pixels.data();
  for (size_t i = 0, n = out.pixels.size(); i < n; i += 4) {
    unsigned a = p[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) p[i + c] = static_cast<uint8_t>(std::min(255u, (p[i + c] * 255u + a / 2) / a));
  }
}

// The layout when this decoder handles the image itself; false when only
// libtiff's RGBA reader can.
bool ownLayout(TIFF* tif, Layout& L) {
  uint16_t bits = 1, spp = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, photometric, compression;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  L.floats = format == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 32);
  L.isSigned = format == SAMPLEFORMAT_INT && (bits == 8 || bits == 16 || bits == 32);
  if ((format != SAMPLEFORMAT_UINT && !L.floats && !L.isSigned) || spp < 1 || spp > 8) return false;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 12 && bits != 16 && bits != 32) return false;
  // 12- and 32-bit integer samples only for grey, as other readers show them.
  const bool wide = !L.floats && (bits == 12 || bits == 32);
  if (wide && photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE) return false;
  L.bits = bits;
  L.spp = spp;
  L.planar = planar == PLANARCONFIG_SEPARATE && spp > 1;

  // JPEG-compressed YCbCr: libjpeg converts it to RGB, upsampling chroma.
  if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR && !L.planar) {
    if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
    photometric = PHOTOMETRIC_RGB;
  }
  if (L.isSigned && photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE &&
      photometric != PHOTOMETRIC_RGB)
    return false;  // signed samples of grey and RGB only
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      L.model = Model::Grey;
      L.invert = photometric == PHOTOMETRIC_MINISWHITE;
      break;
    case PHOTOMETRIC_RGB:
      if (spp < 3) return false;
      L.model = Model::Rgb;
      break;
    case PHOTOMETRIC_PALETTE: {
      uint16_t *r, *g, *b;
      if (L.floats || spp != 1 || bits > 8 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return false;
      L.model = Model::Palette;
      // Colormap entries are 16-bit: the high byte is the 8-bit value. Some
      // old writers stored 8-bit values instead; as libtiff's own reader
      // does, a map with no entry above 255 is taken as such.
      const int n = 1 << bits;
      bool eightBit = true;
      for (int i = 0; i < n && eightBit; ++i) eightBit = r[i] < 256 && g[i] < 256 && b[i] < 256;
      const int shift = eightBit ? 0 : 8;
      for (int i = 0; i < n; ++i) {
        L.palette[i][0] = static_cast<uint8_t>(r[i] >> shift);
        L.palette[i][1] = static_cast<uint8_t>(g[i] >> shift);
        L.palette[i][2] = static_cast<uint8_t>(b[i] >> shift);
      }
      break;
    }
    case PHOTOMETRIC_SEPARATED: {
      // 8-bit inks stay with libtiff's reader, which has always read them;
      // 16-bit ones, which it refuses, are read here by its rule.
      uint16_t inks = INKSET_CMYK;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
      if (bits != 16 || spp < 4 || inks != INKSET_CMYK) return false;
      L.model = Model::Cmyk;
      return true;  // any extra samples are not shown, as libtiff does for CMYK
    }
    case PHOTOMETRIC_CIELAB:
      if ((bits != 8 && bits != 16) || spp < 3 || L.planar || !(L.lab = LabToSrgb::create())) return false;
      L.model = Model::Lab;
      break;
    default: return false;
  }
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  if (spp > L.colours() && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0) {
    if (extra[0] == EXTRASAMPLE_ASSOCALPHA) L.alpha = Alpha::Associated;
    if (extra[0] == EXTRASAMPLE_UNASSALPHA) L.alpha = Alpha::Unassociated;
  }
  return true;
}

// Sample j of a row of 12-, 16- or 32-bit integers (in this machine's byte
// order, 12-bit ones packed two in three bytes, first sample high).
uint32_t wideSample(const uint8_t* row, size_t j, int bits) {
  if (bits == 12) {
    const uint8_t* p = row + j / 2 * 3;
    return j % 2 == 0 ? uint32_t{p[0]} << 4 | p[1] >> 4 : uint32_t(p[1] & 0x0F) << 8 | p[2];
  }
  if (bits == 16) {
    uint16_t v;
    std::memcpy(&v, row + 2 * j, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, row + 4 * j, 4);
  return v;
}

// The samples the raster cannot hold, kept beside it as stored: integers of
// 12, 16 or 32 bits (MinIsWhite grey turned to MinIsBlack, as in the
// raster) and floats, of the colour channels and alpha. Row y's columns
// from x, of sample plane `plane` when the samples are planar.
void keepSamples(const Layout& L, const uint8_t* src, Image& out, int64_t y, int64_t x, size_t cols, int plane) {
  if (!out.samples.stored()) return;
  const size_t ch = out.samples.format.channels, bps = out.samples.format.bytesPerSample();
  uint8_t* d = out.samples.data.data() +
               (static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * ch * bps;
  const int c = L.planar ? L.channelOf(plane) : 0;
  if (c < 0) return;
  const size_t first = c == 3 ? ch - 1 : static_cast<size_t>(c), count = L.planar ? 1 : ch;
  const size_t stride = L.planar ? 1 : static_cast<size_t>(L.spp);
  const uint32_t top = L.bits == 32 ? 0xFFFFFFFFu : (1u << L.bits) - 1;
  for (size_t i = 0; i < cols; ++i)
    for (size_t k = 0; k < count; ++k) {
      const size_t j = i * stride + k;  // the sample's index in the row
      uint8_t* to = d + (i * ch + first + k) * bps;
      if (L.floats) {
        std::memcpy(to, src + j * bps, bps);
        continue;
      }
      uint32_t v = wideSample(src, j, L.bits);
      if (L.invert && first + k == 0) v = top - v;
      if (bps == 2) {
        const auto h = static_cast<uint16_t>(v);
        std::memcpy(to, &h, 2);
      } else {
        std::memcpy(to, &v, 4);
      }
    }
}

// What the file holds, as far as this decoder reads it: colour channels and
// alpha at the stored depth, a palette as its RGB colours.
SampleFormat describe(const Layout& L) {
  const auto channels =
      static_cast<uint8_t>(L.colours() == 1 && L.model == Model::Palette ? 3 : L.colours() + (L.alpha != Alpha::None));
  if (L.model == Model::Palette) return SampleFormat{channels, 8, SampleType::U8};
  const SampleType type = L.floats       ? (L.bits == 16 ? SampleType::F16 : SampleType::F32)
                          : L.bits == 32 ? SampleType::U32
                          : L.bits > 8   ? SampleType::U16
                                         : SampleType::U8;
  return SampleFormat{channels, static_cast<uint8_t>(L.bits), type, L.isSigned};
}

Error readStrips(TIFF* tif, const Client& c, const Layout& L, Image& out) {
  const uint64_t lineBytes = TIFFScanlineSize64(tif);
  if (lineBytes == 0 || lineBytes > maxBuffer()) return failure(c, "row too large");
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  const int64_t rps = std::clamp<int64_t>(rowsPerStrip, 1, out.height);
  const bool byStrip = static_cast<uint64_t>(rps) * lineBytes <= kMaxStrip;
  auto buf = scratch(byStrip ? static_cast<uint64_t>(rps) * lineBytes : lineBytes);
  auto tmp = scratch(static_cast<uint64_t>(out.width) * static_cast<uint64_t>(L.spp));
  const size_t w = static_cast<size_t>(out.width);
  const int planes = L.planar ? L.spp : 1;
  const bool clear = clearBeforeDecoding(tif);
  for (int s = 0; s < planes; ++s) {
    const int ch = L.channelOf(s);
    if (L.planar && ch < 0) continue;
    const auto sample = static_cast<uint16_t>(s);
    for (int64_t y0 = 0; y0 < out.height; y0 += byStrip ? rps : 1) {
      const int64_t rows = byStrip ? std::min(rps, out.height - y0) : 1;
      const auto row = static_cast<uint32_t>(y0);
      if (byStrip) {
        const tmsize_t want = static_cast<tmsize_t>(static_cast<uint64_t>(rows) * lineBytes);
        if (clear) std::memset(buf.get(), 0, static_cast<size_t>(want));
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, sample), buf.get(), want) < want)
          return failure(c, "cannot read the strip at row " + std::to_string(y0));
      } else if (TIFFReadScanline(tif, buf.get(), row, sample) < 0) {
        return failure(c, "cannot read row " + std::to_string(y0));
      }
      for (int64_t r = 0; r < rows; ++r) {
        uint8_t* src = buf.get() + static_cast<size_t>(r) * lineBytes;
        if (L.isSigned) flipSigns(src, L.planar ? w : w * static_cast<size_t>(L.spp), L.bits);
        keepSamples(L, src, out, y0 + r, 0, w, s);
        if (L.floats) continue;
        if (L.planar)
          placeRow(L, src, tmp.get(), out.row(y0 + r), w, ch);
        else
          convertRow(L, src, tmp.get(), out.row(y0 + r), w);
      }
    }
  }
  return Error();
}

Error readTiles(TIFF* tif, const Client& c, const Layout& L, Image& out) {
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  uint64_t tileBytes = TIFFTileSize64(tif), rowBytes = TIFFTileRowSize64(tif);
  if (tw == 0 || th == 0 || tileBytes == 0 || rowBytes == 0) return failure(c, "invalid tile size");
  // Tiles bigger than the image itself (beyond 16 MiB) only come from hostile headers.
  const uint64_t imageBytes = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height) *
                              static_cast<uint64_t>(L.spp) * static_cast<uint64_t>(L.bits) / 8;
  if (tileBytes > std::min(maxBuffer(), std::max(kMaxStrip, 2 * imageBytes)))
    return failure(c, "tile of " + std::to_string(tw) + "x" + std::to_string(th) + " too large");
  auto tile = scratch(tileBytes), tmp = scratch(static_cast<uint64_t>(tw) * static_cast<uint64_t>(L.spp));
  const int planes = L.planar ? L.spp : 1;
  const bool clear = clearBeforeDecoding(tif);
  for (int s = 0; s < planes; ++s) {
    int ch = L.channelOf(s);
    if (L.planar && ch < 0) continue;
    for (int64_t ty = 0; ty < out.height; ty += th) {
      for (int64_t tx = 0; tx < out.width; tx += tw) {
        if (clear) std::memset(tile.get(), 0, static_cast<size_t>(tileBytes));
        if (TIFFReadTile(tif, tile.get(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0,
                         static_cast<uint16_t>(s)) < 0)
          return failure(c, "cannot read tile at " + std::to_string(tx) + "," + std::to_string(ty));
        int64_t rows = std::min<int64_t>(th, out.height - ty);
        size_t cols = static_cast<size_t>(std::min<int64_t>(tw, out.width - tx));
        for (int64_t r = 0; r < rows; ++r) {
          uint8_t* src = tile.get() + static_cast<size_t>(r) * rowBytes;
          if (L.isSigned) flipSigns(src, L.planar ? cols : cols * static_cast<size_t>(L.spp), L.bits);
          uint8_t* dst = out.row(ty + r) + tx * 4;
          keepSamples(L, src, out, ty + r, tx, cols, s);
          if (L.floats) continue;
          if (L.planar)
            placeRow(L, src, tmp.get(), dst, cols, ch);
          else
            convertRow(L, src, tmp.get(), dst, cols);
        }
      }
    }
  }
  return Error();
}

// Every other layout (uncompressed YCbCr, CMYK, Lab, odd bit depths) through
// libtiff's RGBA reader. It premultiplies any alpha, which is undone here.
Error readThroughRgba(TIFF* tif, const Client& c, Image& out) {
  char msg[1024] = {};
  if (!TIFFRGBAImageOK(tif, msg)) return Error(fileText(msg, 200));
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 1, msg)) return Error(fileText(msg, 200));
  // Rows in stored order, as for every other layout: the Orientation tag is not applied.
  img.req_orientation = ORIENTATION_TOPLEFT;
  img.orientation = ORIENTATION_TOPLEFT;
  auto* raster = reinterpret_cast<uint32_t*>(out.pixels.data());
  int ok = TIFFRGBAImageGet(&img, raster, static_cast<uint32_t>(out.width), static_cast<uint32_t>(out.height));
  bool alpha = img.alpha != 0;
  TIFFRGBAImageEnd(&img);
  if (!ok) return failure(c, "cannot read image");
  uint8_t* p = out.pixels.data();
  for (size_t i = 0, n = out.pixels.size() / 4; i < n; ++i, p += 4) {
    uint32_t v = raster[i];
    p[0] = static_cast<uint8_t>(TIFFGetR(v));
    p[1] = static_cast<uint8_t>(TIFFGetG(v));
    p[2] = static_cast<uint8_t>(TIFFGetB(v));
    p[3] = static_cast<uint8_t>(TIFFGetA(v));
  }
  if (alpha) unpremultiply(out);
  return Error();
}

// The byte order mark, then the version in that order: 42 for classic TIFF,
// 43 for BigTIFF (64-bit offsets), which libtiff reads as well.
bool isTiff(const uint8_t* h, size_t n) {
  if (n < 4) return false;
  for (uint8_t version : {0x2A, 0x2B}) {
    if ((h[0] == 0x49 && h[1] == 0x49 && h[2] == version && h[3] == 0x00) ||
        (h[0] == 0x4D && h[1] == 0x4D && h[2] == 0x00 && h[3] == version))
      return true;
  }
  return false;
}

// Page (directory) q.index; a plain decode reads the first only.
Error decodeTiffFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress&) {
  silenceGlobalHandlers();
  Client c{&in, {}};
  std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
  if (!opts) return Error("out of memory");
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(maxBuffer()));
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), captureError, &c);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), ignoreWarning, &c);
  // "m": no memory mapping, every read goes through the Reader.
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt(kName, "rm", &c, readProc, writeProc, seekProc, closeProc,
                                                          sizeProc, mapProc, unmapProc, opts.get()));
  if (!tif) return failure(c, "cannot read the header or first directory");
  if (q.index > 0 || q.count == 0) {
    // libtiff walks the chain of directories, a loop in it ending the walk.
    q.count = TIFFNumberOfDirectories(tif.get());
    if (q.index >= q.count) return noSuchFrame(q.index, q.count);
    if (q.index > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(q.index)))
      return failure(c, "cannot read directory " + std::to_string(q.index + 1));
  }

  uint32_t w = 0, h = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
    return failure(c, "missing image size");
  if (Error e = allocateImage(out, w, h)) return e;
  if (Error e = checkPlausibleSize(tif.get(), c, in.size(), w, h)) return e;
  uint16_t orientation = 0;
  if (TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
    out.meta.exifOrientation = static_cast<uint8_t>(orientation);
  uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
    out.meta.colour.setIcc(static_cast<const uint8_t*>(icc), iccSize);

  Layout L;
  if (!ownLayout(tif.get(), L)) return readThroughRgba(tif.get(), c, out);
  if (Error e = allocateSamples(out, describe(L))) return e;
  Error e = TIFFIsTiled(tif.get()) ? readTiles(tif.get(), c, L, out) : readStrips(tif.get(), c, L, out);
  if (e) return e;
  if (L.floats) {
    exposeRaster(out, 0);
    return Error();
  }
  if (L.planar) completePlanar(L, out);
  if (L.alpha == Alpha::Associated) unpremultiply(out);
  return Error();
}

Error decodeTiff(Reader& in, Image& out, DecodeProgress& progress) {
  FrameQuery q;
  q.count = 1;  // not counted
  return decodeTiffFrame(in, out, q, progress);
}

}  // namespace

const Decoder& tiffDecoder() {
  static const FormatDecoder d("tiff", isTiff, decodeTiff, decodeTiffFrame);
  return d;
}

}  // namespace glimm
