#include "imageio/pnm.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imageio/dib_swizzle.h"

namespace glimm {
namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr uint32_t kMaxHeaderNumber = 0x7FFFFFFF;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The data as a byte stream, read in chunks: headers and plain samples.
class Text {
 public:
  explicit Text(Reader& in) : in_(in), buf_(new uint8_t[kChunk]) {}
  int peek() {
    if (pos_ == len_) {
      start_ += len_;
      len_ = in_.read(buf_.get(), kChunk);
      pos_ = 0;
      if (len_ == 0) return -1;
    }
    return buf_[pos_];
  }
  int get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  uint64_t offset() const { return start_ + pos_; }

  // Skips whitespace and comments (from '#' to the end of the line).
  void skipSpace() {
    for (int c = peek(); isSpace(c) || c == '#'; c = peek()) {
      if (c == '#')
        while (c >= 0 && c != '\n' && c != '\r') c = get();
      else
        get();
    }
  }
  // A decimal number after optional whitespace and comments, at most `max`.
  bool number(uint32_t max, uint32_t& v) {
    skipSpace();
    if (peek() < '0' || peek() > '9') return false;
    uint64_t acc = 0;
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
      acc = acc * 10 + static_cast<uint64_t>(get() - '0');
      if (acc > max) return false;
    }
    v = static_cast<uint32_t>(acc);
    return true;
  }
  // The next whitespace-separated word, comments skipped.
  std::string word() {
    skipSpace();
    std::string w;
    for (int c = peek(); c >= 0 && !isSpace(c) && w.size() < 64; c = peek()) w.push_back(static_cast<char>(get()));
    return w;
  }
  // The rest of the line, without surrounding blanks.
  std::string restOfLine() {
    std::string s;
    for (int c = get(); c >= 0 && c != '\n' && c != '\r'; c = get())
      if (s.size() < 64) s.push_back(static_cast<char>(c));
    size_t a = s.find_first_not_of(" \t\v\f"), b = s.find_last_not_of(" \t\v\f");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
  }

 private:
  Reader& in_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t len_ = 0, pos_ = 0;
  uint64_t start_ = 0;  // offset of buf_[0]
};

struct Header {
  int kind = 0;  // the digit after 'P'
  uint32_t width = 0, height = 0, depth = 1, maxval = 1;
};

bool plain(const Header& h) { return h.kind <= 3; }
bool bitmap(const Header& h) { return h.kind == 1 || h.kind == 4; }

// Channels per pixel of each PAM tuple type; an absent type follows the depth.
Error pamLayout(const std::string& type, uint32_t depth) {
  struct Type {
    const char* name;
    uint32_t depth;
  };
  static const Type kTypes[] = {{"BLACKANDWHITE", 1},   {"GRAYSCALE", 1}, {"BLACKANDWHITE_ALPHA", 2},
                                {"GRAYSCALE_ALPHA", 2}, {"RGB", 3},       {"RGB_ALPHA", 4}};
  if (type.empty()) {
    if (depth >= 1 && depth <= 4) return Error();
    return Error("unsupported depth " + std::to_string(depth));
  }
  for (const Type& t : kTypes) {
    if (type != t.name) continue;
    if (depth == t.depth) return Error();
    return Error("depth " + std::to_string(depth) + " does not match tuple type " + fileText(type));
  }
  return Error("unsupported tuple type \"" + fileText(type) + "\"");
}

Error readPamHeader(Text& t, Header& h) {
  bool seen[4] = {};
  std::string type;
  for (;;) {
    std::string key = t.word();
    if (key.empty()) return Error("truncated header");
    if (key == "ENDHDR") {
      t.restOfLine();
      break;
    }
    if (key == "TUPLTYPE") {
      type = t.restOfLine();
      continue;
    }
    static const char* kFields[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
    uint32_t* dst[] = {&h.width, &h.height, &h.depth, &h.maxval};
    int i = 0;
    while (i < 4 && key != kFields[i]) ++i;
    if (i == 4) return Error("unknown header field \"" + fileText(key) + "\"");
    if (!t.number(kMaxHeaderNumber, *dst[i])) return Error("invalid " + key + " value");
    seen[i] = true;
  }
  for (int i = 0; i < 4; ++i)
    if (!seen[i]) return Error("missing header field");
  return pamLayout(type, h.depth);
}

Error readHeader(Text& t, Header& h) {
  int p = t.get(), digit = t.get();
  if (p != 'P' || digit < '1' || digit > '7') return Error("invalid signature");
  h.kind = digit - '0';
  if (h.kind == 7) {
    if (Error e = readPamHeader(t, h)) return e;
  } else {
    if (!t.number(kMaxHeaderNumber, h.width) || !t.number(kMaxHeaderNumber, h.height))
      return Error(t.peek() < 0 ? "truncated header" : "invalid header");
    h.depth = h.kind == 3 || h.kind == 6 ? 3 : 1;
    if (!bitmap(h) && !t.number(kMaxHeaderNumber, h.maxval))
      return Error(t.peek() < 0 ? "truncated header" : "invalid maximum value");
    // One whitespace character ends the header of a raw file.
    if (!plain(h) && !isSpace(t.get())) return Error("truncated header");
  }
  if (h.maxval < 1 || h.maxval > 65535) return Error("maximum value " + std::to_string(h.maxval) + " out of range");
  return Error();
}

// Maps samples to 8 bits as round(v * 255 / maxval), refusing any above maxval.
class Scale {
 public:
  explicit Scale(uint32_t maxval) : maxval_(maxval), lut_(maxval + 1) {
    for (uint32_t v = 0; v <= maxval; ++v) lut_[v] = static_cast<uint8_t>((v * 510 + maxval) / (2 * maxval));
  }
  bool map(uint32_t v, uint8_t& out) const {
    if (v > maxval_) return false;
    out = lut_[v];
    return true;
  }
  Error tooLarge(uint32_t v) const {
    return Error("sample value " + std::to_string(v) + " above maximum value " + std::to_string(maxval_));
  }

 private:
  uint32_t maxval_;
  std::vector<uint8_t> lut_;
};

// Widens one row of 8-bit samples with `depth` channels to RGBA.
void expand(const uint8_t* s, uint8_t* d, size_t width, uint32_t depth) {
  switch (depth) {
    case 1:
      for (size_t x = 0; x < width; ++x, d += 4) d[0] = d[1] = d[2] = s[x], d[3] = 255;
      break;
    case 2:
      for (size_t x = 0; x < width; ++x, s += 2, d += 4) d[0] = d[1] = d[2] = s[0], d[3] = s[1];
      break;
    case 3:
      for (size_t x = 0; x < width; ++x, s += 3, d += 4) d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      break;
    default: std::memcpy(d, s, width * 4); break;
  }
}

// One-byte samples (the common case): the raster is read, a chunk at a time,
// into the tail of the output buffer and widened in place towards the front
// while the chunk is still in cache. Pixel i is read from tail + i * depth
// before anything is written past byte 4 * i + 3, which lies below it: no
// sample is overwritten before it is read.
Error readRawBytes(Reader& in, const Header& h, Image& out) {
  const size_t pixels = out.pixels.size() / 4, depth = h.depth;
  uint8_t* const base = out.pixels.data();
  uint8_t* const tail = base + pixels * (4 - depth);
  const Scale scale(h.maxval);
  const size_t chunkPixels = kChunk * 4;
  for (size_t done = 0; done < pixels;) {
    const size_t n = std::min(chunkPixels, pixels - done);
    uint8_t* s = tail + done * depth;
    if (in.read(s, n * depth) != n * depth) return Error("truncated file");
    if (h.maxval != 255)
      for (size_t i = 0; i < n * depth; ++i)
        if (!scale.map(s[i], s[i])) return scale.tooLarge(s[i]);
    if (depth == 3)
      rgbToRgba(s, base + done * 4, static_cast<int64_t>(n));
    else if (depth != 4)
      expand(s, base + done * 4, n, h.depth);
    done += n;
  }
  return Error();
}

// The samples as the file holds them: its depth in channels, and as many
// bits as its maximum value needs (kept as stored above 8).
SampleFormat describe(const Header& h) {
  uint8_t bits = 1;
  while (bits < 16 && (uint32_t{1} << bits) <= h.maxval) ++bits;
  return SampleFormat{static_cast<uint8_t>(h.depth), bits, bits > 8 ? SampleType::U16 : SampleType::U8};
}

// Row y of the kept samples.
uint16_t* deepRow(Image& out, uint32_t y) {
  return reinterpret_cast<uint16_t*>(out.samples.data.data()) +
         size_t{y} * static_cast<size_t>(out.width) * out.samples.format.channels;
}

// Bitmaps and two-byte samples, a chunk of rows at a time.
Error readRaw(Reader& in, const Header& h, uint64_t rowBytes, Image& out) {
  const size_t samples = size_t{h.width} * h.depth;
  const Scale scale(h.maxval);
  size_t rowsPerChunk = std::max<size_t>(1, kChunk * 16 / rowBytes);
  std::vector<uint8_t> chunk(rowsPerChunk * rowBytes), row(samples);
  for (uint32_t y = 0; y < h.height;) {
    size_t rows = std::min<size_t>(rowsPerChunk, h.height - y);
    if (in.read(chunk.data(), rows * rowBytes) != rows * rowBytes) return Error("truncated file");
    for (size_t r = 0; r < rows; ++r, ++y) {
      const uint8_t* s = chunk.data() + r * rowBytes;
      if (h.kind == 4) {  // bits, most significant first; 1 is black
        for (size_t x = 0; x < h.width; ++x) row[x] = (s[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
        s = row.data();
      } else {  // two bytes per sample, most significant first
        uint16_t* keep = deepRow(out, y);
        for (size_t i = 0; i < samples; ++i) {
          uint32_t v = uint32_t{s[2 * i]} << 8 | s[2 * i + 1];
          if (!scale.map(v, row[i])) return scale.tooLarge(v);
          keep[i] = static_cast<uint16_t>(v);
        }
        s = row.data();
      }
      expand(s, out.row(y), h.width, h.depth);
    }
  }
  return Error();
}

Error readPlain(Text& t, const Header& h, Image& out) {
  const size_t samples = size_t{h.width} * h.depth;
  const Scale scale(h.maxval);
  std::vector<uint8_t> row(samples);
  for (uint32_t y = 0; y < h.height; ++y) {
    for (size_t i = 0; i < samples; ++i) {
      if (h.kind == 1) {  // digits need no separator; 1 is black
        t.skipSpace();
        int c = t.get();
        if (c < 0) return Error("truncated file");
        if (c != '0' && c != '1') return Error("invalid bitmap data");
        row[i] = c == '1' ? 0 : 255;
        continue;
      }
      uint32_t v;
      if (!t.number(65535, v)) return Error(t.peek() < 0 ? "truncated file" : "invalid sample");
      if (!scale.map(v, row[i])) return scale.tooLarge(v);
      if (h.maxval > 255) deepRow(out, y)[i] = static_cast<uint16_t>(v);
    }
    expand(row.data(), out.row(y), h.width, h.depth);
  }
  return Error();
}

Error decodePnm(Reader& in, Image& out, DecodeProgress&) {
  Header h;
  uint64_t dataStart;
  {
    Text t(in);
    if (Error e = readHeader(t, h)) return e;
    dataStart = t.offset();
    // The data must be able to hold the samples before anything is allocated:
    // a plain bitmap needs a byte per pixel, other plain samples a digit and a
    // separator, raw ones their exact size.
    uint64_t pixels = uint64_t{h.width} * h.height, samples = pixels * h.depth;
    uint64_t rowBytes = h.kind == 4 ? (uint64_t{h.width} + 7) / 8
                        : plain(h)  ? 0
                                    : uint64_t{h.width} * h.depth * (h.maxval > 255 ? 2 : 1);
    uint64_t need = h.kind == 1 ? pixels : plain(h) ? 2 * samples - (samples > 0) : rowBytes * h.height;
    if (in.size() - dataStart < need) return Error("truncated file");
    if (Error e = allocateImage(out, h.width, h.height)) return e;
    if (Error e = allocateSamples(out, describe(h))) return e;
    if (plain(h)) return readPlain(t, h, out);
    if (!in.seek(dataStart)) return Error("truncated file");
    if (h.kind != 4 && h.maxval <= 255) return readRawBytes(in, h, out);
    return readRaw(in, h, rowBytes, out);
  }
}

bool isPnm(const uint8_t* h, size_t n) { return n >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '7' && isSpace(h[2]); }

}  // namespace

const Decoder& pnmDecoder() {
  static const FormatDecoder d("pnm", isPnm, decodePnm);
  return d;
}

}  // namespace glimm
