#include "imageio/pfm.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "color/exposure.h"

namespace glimm {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are kept in the machine's byte order");

// The header: "PF" or "Pf", width, height and scale, separated by
// whitespace, and one whitespace character before the data. Real headers are
// a few dozen bytes.
constexpr size_t kMaxHeader = 256;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct Header {
  uint32_t width = 0, height = 0;
  uint8_t channels = 3;
  bool littleEndian = false;
  size_t dataStart = 0;
};

// The next whitespace-separated word of head[0, n) from pos; empty at the end.
std::string word(const char* head, size_t n, size_t& pos) {
  while (pos < n && isSpace(head[pos])) ++pos;
  size_t start = pos;
  while (pos < n && !isSpace(head[pos])) ++pos;
  return std::string(head + start, pos - start);
}

bool dimension(const std::string& w, uint32_t& v) {
  if (w.empty() || w.size() > 10 || w.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long n = std::strtoull(w.c_str(), nullptr, 10);
  if (n > 0x7FFFFFFF) return false;
  v = static_cast<uint32_t>(n);
  return true;
}

Error readHeader(Reader& in, Header& h) {
  char head[kMaxHeader];
  const size_t n = in.read(head, sizeof head);
  size_t pos = 2;
  h.channels = head[1] == 'F' ? 3 : 1;
  const std::string w = word(head, n, pos), ht = word(head, n, pos), scale = word(head, n, pos);
  // The scale's last character must be followed by the single whitespace
  // character that ends the header.
  if (scale.empty() || pos >= n) return Error(n < sizeof head ? "truncated header" : "invalid header");
  if (!dimension(w, h.width) || !dimension(ht, h.height)) return Error("invalid header");
  // Its sign gives the byte order; its size is not applied (readers differ
  // on it, and the values as stored are what is shown).
  char* end = nullptr;
  const double s = std::strtod(scale.c_str(), &end);
  if (*end != '\0' || !(s != 0) || !std::isfinite(s)) return Error("invalid scale \"" + scale + "\"");
  h.littleEndian = s < 0;
  h.dataStart = pos + 1;
  return Error();
}

Error decodePfm(Reader& in, Image& out, DecodeProgress&) {
  Header h;
  if (Error e = readHeader(in, h)) return e;
  const uint64_t rowBytes = uint64_t{h.width} * h.channels * 4;
  if (in.size() - h.dataStart < rowBytes * h.height) return Error("truncated file");
  if (Error e = allocateImage(out, h.width, h.height)) return e;
  if (Error e = allocateSamples(out, SampleFormat{h.channels, 32, SampleType::F32})) return e;
  if (!in.seek(h.dataStart)) return Error("truncated file");
  uint8_t* const samples = out.samples.data.data();
  for (uint32_t y = h.height; y-- > 0;) {
    uint8_t* row = samples + y * rowBytes;
    if (in.read(row, rowBytes) != rowBytes) return Error("truncated file");
    if (!h.littleEndian) {
      auto* v = reinterpret_cast<uint32_t*>(row);
      for (size_t i = 0; i < rowBytes / 4; ++i) v[i] = __builtin_bswap32(v[i]);
    }
  }
  exposeRaster(out, 0);
  return Error();
}

bool isPfm(const uint8_t* h, size_t n) {
  return n >= 3 && h[0] == 'P' && (h[1] == 'F' || h[1] == 'f') && isSpace(h[2]);
}

}  // namespace

const Decoder& pfmDecoder() {
  static const FormatDecoder d("pfm", isPfm, decodePfm);
  return d;
}

}  // namespace glimm
