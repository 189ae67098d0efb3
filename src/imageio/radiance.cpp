#include "imageio/radiance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color/exposure.h"

namespace glimm {
namespace {

constexpr size_t kChunk = 64 * 1024;
// Real headers are a few lines; this bounds what a hostile one costs.
constexpr size_t kMaxHeader = 64 * 1024;
// The widths whose scan lines may be run-length encoded channel by channel.
constexpr uint32_t kMinRleWidth = 8, kMaxRleWidth = 0x7FFF;

// The data as a byte stream, read in chunks.
class Stream {
 public:
  explicit Stream(Reader& in) : in_(in), buf_(new uint8_t[kChunk]) {}
  // The next byte, or -1 at the end of the data.
  int get() {
    if (pos_ == len_) {
      len_ = in_.read(buf_.get(), kChunk);
      pos_ = 0;
      if (len_ == 0) return -1;
    }
    return buf_[pos_++];
  }
  bool read(uint8_t* dst, size_t n) {
    while (n > 0) {
      if (pos_ == len_) {
        len_ = in_.read(buf_.get(), kChunk);
        pos_ = 0;
        if (len_ == 0) return false;
      }
      const size_t k = std::min(n, len_ - pos_);
      std::memcpy(dst, buf_.get() + pos_, k);
      pos_ += k, dst += k, n -= k;
    }
    return true;
  }
  uint64_t offset() const { return in_.tell() - (len_ - pos_); }

 private:
  Reader& in_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t len_ = 0, pos_ = 0;
};

// A header line without its newline (nor a carriage return before it);
// false at the end of the data or of the budget.
bool line(Stream& s, std::string& out, size_t& budget) {
  out.clear();
  for (int c = s.get(); c != '\n'; c = s.get()) {
    if (c < 0 || budget == 0) return false;
    --budget;
    out.push_back(static_cast<char>(c));
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

// Where each scan line's pixels go: scan line s, pixel i lands at
// first + s * lineStep + i * pixelStep (in pixels of the image).
struct Layout {
  uint32_t width = 0, height = 0;   // of the image
  uint32_t lines = 0, perLine = 0;  // scan lines, pixels in each
  int64_t first = 0, lineStep = 0, pixelStep = 0;
};

bool count(const std::string& w, uint32_t& v) {
  if (w.empty() || w.size() > 10 || w.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long n = std::stoull(w);
  if (n > 0x7FFFFFFF) return false;
  v = static_cast<uint32_t>(n);
  return true;
}

// The resolution line: "-Y h +X w" for the usual top-down rows; the first
// axis is the one that changes slowest, a minus on Y meaning from the top
// and a plus on X from the left.
Error readResolution(const std::string& text, Layout& l) {
  char a1[3] = {}, a2[3] = {};
  char n1[16] = {}, n2[16] = {}, rest = 0;
  if (std::sscanf(text.c_str(), "%2s %15s %2s %15s %c", a1, n1, a2, n2, &rest) != 4)
    return Error("invalid resolution line");
  const std::string s1 = a1, s2 = a2;
  auto valid = [](const std::string& a) { return a.size() == 2 && (a[0] == '+' || a[0] == '-'); };
  if (!valid(s1) || !valid(s2) || !((s1[1] == 'Y' && s2[1] == 'X') || (s1[1] == 'X' && s2[1] == 'Y')))
    return Error("invalid resolution line");
  if (!count(n1, l.lines) || !count(n2, l.perLine)) return Error("invalid resolution line");
  const bool rows = s1[1] == 'Y';
  l.height = rows ? l.lines : l.perLine;
  l.width = rows ? l.perLine : l.lines;
  const bool fromTop = (rows ? s1[0] : s2[0]) == '-', fromLeft = (rows ? s2[0] : s1[0]) == '+';
  const int64_t w = l.width, h = l.height;
  const int64_t xStep = fromLeft ? 1 : -1, yStep = fromTop ? w : -w;
  l.first = (fromTop ? 0 : (h - 1) * w) + (fromLeft ? 0 : w - 1);
  l.lineStep = rows ? yStep : xStep;
  l.pixelStep = rows ? xStep : yStep;
  return Error();
}

Error readHeader(Stream& s, Layout& l) {
  size_t budget = kMaxHeader;
  std::string text;
  if (!line(s, text, budget)) return Error("truncated header");
  for (;;) {
    if (!line(s, text, budget)) return Error(budget == 0 ? "header too long" : "truncated header");
    if (text.empty()) break;
    if (text.starts_with("FORMAT=") && text != "FORMAT=32-bit_rle_rgbe")
      return Error("unsupported pixel format \"" + text.substr(7) + "\"");
  }
  if (!line(s, text, budget)) return Error("truncated header");
  return readResolution(text, l);
}

// A scan line in the old form: flat pixels, where (1, 1, 1, n) repeats the
// pixel before n times, consecutive repeats counting in higher bytes.
Error readOldLine(Stream& s, uint8_t* px, uint32_t n, const uint8_t first[4]) {
  int shift = 0;
  uint32_t i = 0;
  uint8_t p[4];
  std::memcpy(p, first, 4);
  for (;;) {
    if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
      if (i == 0 || shift > 24) return Error("invalid run");
      const uint64_t run = uint64_t{p[3]} << shift;
      if (run > n - i) return Error("run past the end of a scan line");
      for (uint64_t k = 0; k < run; ++k, ++i) std::memcpy(px + 4 * i, px + 4 * (i - 1), 4);
      shift += 8;
    } else {
      std::memcpy(px + 4 * i++, p, 4);
      shift = 0;
    }
    if (i == n) return Error();
    if (!s.read(p, 4)) return Error("truncated file");
  }
}

// A scan line run-length encoded channel by channel: each channel's bytes
// in turn, as runs (a count above 128, less 128, and the byte) and literal
// stretches (a count up to 128 and that many bytes).
Error readRleLine(Stream& s, uint8_t* px, uint32_t n) {
  for (int c = 0; c < 4; ++c) {
    for (uint32_t i = 0; i < n;) {
      int code = s.get();
      if (code < 0) return Error("truncated file");
      if (code > 128) {
        const int v = s.get();
        code -= 128;
        if (v < 0) return Error("truncated file");
        if (static_cast<uint32_t>(code) > n - i) return Error("run past the end of a scan line");
        for (int k = 0; k < code; ++k) px[4 * i++ + c] = static_cast<uint8_t>(v);
      } else {
        if (static_cast<uint32_t>(code) > n - i) return Error("run past the end of a scan line");
        for (int k = 0; k < code; ++k) {
          const int v = s.get();
          if (v < 0) return Error("truncated file");
          px[4 * i++ + c] = static_cast<uint8_t>(v);
        }
      }
    }
  }
  return Error();
}

Error readLine(Stream& s, uint8_t* px, uint32_t n) {
  uint8_t head[4];
  if (!s.read(head, 4)) return Error("truncated file");
  const bool rle = n >= kMinRleWidth && n <= kMaxRleWidth && head[0] == 2 && head[1] == 2 && !(head[2] & 0x80);
  if (!rle) return readOldLine(s, px, n, head);
  if ((uint32_t{head[2]} << 8 | head[3]) != n) return Error("scan line length mismatch");
  return readRleLine(s, px, n);
}

Error decodeRadiance(Reader& in, Image& out, DecodeProgress&) {
  Stream s(in);
  Layout l;
  if (Error e = readHeader(s, l)) return e;
  // The data must be able to hold every scan line before anything is
  // allocated: at best each channel of a line is runs of 127, two bytes
  // each, after the line's four-byte start, or the line is flat. (An old
  // form line could be shorter still, in theory; none is written so.)
  const uint64_t perLineMin = std::min(4 * uint64_t{l.perLine}, 4 + 8 * ((uint64_t{l.perLine} + 126) / 127));
  if (in.size() - s.offset() < perLineMin * l.lines) return Error("truncated file");
  if (Error e = allocateImage(out, l.width, l.height)) return e;
  if (Error e = allocateSamples(out, SampleFormat{3, 32, SampleType::F32})) return e;
  // (R, G, B, E) -> each of R, G, B times 2^(E - 136): exact in float.
  std::array<float, 256> scale;
  scale[0] = 0;
  for (int e = 1; e < 256; ++e) scale[e] = std::ldexp(1.0f, e - 136);
  std::vector<uint8_t> px(size_t{l.perLine} * 4);
  auto* const samples = reinterpret_cast<float*>(out.samples.data.data());
  for (uint32_t line = 0; line < l.lines; ++line) {
    if (Error e = readLine(s, px.data(), l.perLine)) return e;
    float* d = samples + 3 * (l.first + int64_t{line} * l.lineStep);
    const int64_t step = 3 * l.pixelStep;
    for (uint32_t i = 0; i < l.perLine; ++i, d += step) {
      const uint8_t* p = &px[4 * size_t{i}];
      const float f = scale[p[3]];
      d[0] = static_cast<float>(p[0]) * f, d[1] = static_cast<float>(p[1]) * f, d[2] = static_cast<float>(p[2]) * f;
    }
  }
  exposeRaster(out, 0);
  return Error();
}

bool isRadiance(const uint8_t* h, size_t n) {
  auto startsWith = [&](const char* sig) {
    const size_t k = std::strlen(sig);
    return n > k && std::memcmp(h, sig, k) == 0 && (h[k] == '\n' || h[k] == '\r');
  };
  return startsWith("#?RADIANCE") || startsWith("#?RGBE");
}

}  // namespace

const Decoder& radianceDecoder() {
  static const FormatDecoder d("hdr", isRadiance, decodeRadiance);
  return d;
}

}  // namespace glimm
