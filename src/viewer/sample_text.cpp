#include "viewer/sample_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace glimm {

namespace {

// The half nearest to d, ties to even (d finite, or infinite).
uint16_t nearestHalf(double d) {
  const uint16_t sign = std::signbit(d) ? 0x8000 : 0;
  const double a = std::fabs(d);
  if (a >= 65520) return sign | 0x7c00;  // beyond the largest half's rounding interval
  int e = 0;
  std::frexp(a, &e);                     // a = m * 2^e, 0.5 <= m < 1
  const int exp = std::max(e - 1, -14);  // the half's exponent; subnormals share -14
  const double q = std::ldexp(1.0, exp - 10);
  double m = std::nearbyint(a / q);  // the current rounding mode: to nearest, ties to even
  if (exp == -14 && m < 1024) return sign | static_cast<uint16_t>(m);
  int he = exp;
  if (m >= 2048) {
    m /= 2;
    ++he;
  }
  return sign | static_cast<uint16_t>(((he + 15) << 10) | (static_cast<int>(m) - 1024));
}

std::string special(double v) {
  if (std::isnan(v)) return "nan";
  return v < 0 ? "-inf" : "inf";
}

// The %g form with the fewest significant digits, up to maxDigits, for which
// readsBack holds.
// Whole numbers of up to maxDigits digits keep them all ("65504", not
// "6.55e+04").
template <typename ReadsBack>
std::string shortestG(double v, int maxDigits, ReadsBack readsBack) {
  char buf[40];
  const int whole = std::fabs(v) >= 1 ? static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1 : 0;
  for (int p = whole <= maxDigits ? std::max(whole, 1) : 1; p <= maxDigits; ++p) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, p);
    const std::string s(buf, r.ptr);
    if (p == maxDigits || readsBack(std::strtod(s.c_str(), nullptr))) return s;
  }
  return {};
}

std::string hexText(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// A signed sample is held offset (SampleFormat): the hex shows the file's
// two's complement bits, the decimal the value with its sign.
SampleText integerText(uint32_t v, int digits, const SampleFormat& f) {
  if (!f.isSigned) return {hexText(v, digits), std::to_string(v)};
  const uint32_t half = 1u << (f.bits - 1);
  return {hexText(v ^ half, digits), std::to_string(static_cast<int64_t>(v) - half)};
}

}  // namespace

std::string channelNames(const SampleFormat& f) {
  switch (f.channels) {
    case 1: return "Grey";
    case 2: return "GreyA";
    case 3: return "RGB";
    default: return "RGBA";
  }
}

std::string depthLabel(const SampleFormat& f) {
  std::string s = std::to_string(f.bits) + "-bit";
  if (f.isFloat()) s += " float";
  if (f.isSigned) s += " signed";
  return s;
}

std::string halfText(uint16_t bits) {
  const double v = halfToFloat(bits);
  if (!std::isfinite(v)) return special(v);
  // Five significant digits tell any two halfs apart.
  return shortestG(v, 5, [bits](double back) { return nearestHalf(back) == bits; });
}

std::string floatText(float v) {
  if (!std::isfinite(v)) return special(v);
  // Nine significant digits tell any two floats apart.
  return shortestG(v, 9, [v](double back) { return static_cast<float>(back) == v; });
}

std::vector<SampleText> pixelSamples(const Image& img, int64_t x, int64_t y) {
  const SampleFormat& f = img.samples.format;
  const size_t n = f.channels;
  std::vector<SampleText> out;
  out.reserve(n);
  if (img.samples.stored()) {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * n;
    const uint8_t* base = img.samples.data.data() + at * f.bytesPerSample();
    for (size_t c = 0; c < n; ++c) {
      uint16_t u16;
      uint32_t u32;
      float f32;
      switch (f.type) {
        case SampleType::U16:
          std::memcpy(&u16, base + c * 2, 2);
          out.push_back(integerText(u16, 4, f));
          break;
        case SampleType::U32:
          std::memcpy(&u32, base + c * 4, 4);
          out.push_back(integerText(u32, 8, f));
          break;
        case SampleType::F16:
          std::memcpy(&u16, base + c * 2, 2);
          out.push_back({"", halfText(u16)});
          break;
        case SampleType::F32:
          std::memcpy(&f32, base + c * 4, 4);
          out.push_back({"", floatText(f32)});
          break;
        case SampleType::U8: break;
      }
    }
    return out;
  }
  // 8-bit samples live in the raster: grey in R, alpha in A. A shallower file's
  // values were widened to v * 255 / (2^bits - 1); that is undone here.
  const uint8_t* px = img.row(y) + x * 4;
  const bool shallow = f.bits > 0 && f.bits < 8;
  const uint32_t top = (1u << f.bits) - 1;
  auto own = [&](uint8_t v) -> uint32_t { return shallow ? (v * top + 127) / 255 : v; };
  const int chans[4][4] = {{0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
  const size_t k = n >= 1 && n <= 4 ? n : 4;
  for (size_t c = 0; c < k; ++c) out.push_back(integerText(own(px[chans[k - 1][c]]), 2, f));
  return out;
}

std::string printed(const char* format, double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace glimm
