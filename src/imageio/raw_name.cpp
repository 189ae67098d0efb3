#include "imageio/raw_name.h"

#include <optional>

#include "base/path.h"

namespace glimm {

const std::vector<std::string>& rawExts() {
  static const std::vector<std::string> exts = {".yuv",  ".raw",  ".rgb",  ".bgr",  ".gray",
                                                ".nv12", ".nv21", ".p010", ".yuyv", ".uyvy"};
  return exts;
}

bool isRawName(std::string_view path) { return hasExtension(path, rawExts()); }

uint64_t RawLayout::frameBytes() const {
  const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  if (!yuv()) return 3 * w * h;
  if (packing == RawPacking::YUYV || packing == RawPacking::UYVY) return 2 * w * h;
  const uint64_t cw = (w + (1u << shiftX) - 1) >> shiftX, ch = (h + (1u << shiftY) - 1) >> shiftY;
  return bytesPerSample() * (w * h + (mono ? 0 : 2 * cw * ch));
}

std::string RawLayout::text() const {
  std::string s = std::to_string(width) + "x" + std::to_string(height) + " ";
  if (!yuv()) return s + (packing == RawPacking::RGB ? "RGB" : "BGR");
  s += mono ? "4:0:0" : shiftY ? "4:2:0" : shiftX ? "4:2:2" : "4:4:4";
  return s + " " + std::to_string(bits) + "-bit";
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); }

// The lower-cased name split at every character that is not a letter or a
// digit, except a dot between two digits.
std::vector<std::string> tokens(std::string_view path) {
  std::string name = baseName(path);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::vector<std::string> out(1);
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool decimalPoint = c == '.' && i > 0 && i + 1 < name.size() && isDigit(name[i - 1]) && isDigit(name[i + 1]);
    if (isAlnum(c) || decimalPoint) {
      out.back() += c;
    } else if (!out.back().empty()) {
      out.emplace_back();
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

// A whole number of 1 to 9 digits, or -1.
int64_t whole(std::string_view s) {
  if (s.empty() || s.size() > 9) return -1;
  int64_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A rate like "25" or "29.97" as num / den, den a power of ten; false otherwise.
bool rate(std::string_view s, int64_t& num, int64_t& den) {
  const size_t dot = s.find('.');
  const std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  const int64_t i = whole(s.substr(0, dot)), f = frac.empty() ? 0 : whole(frac);
  if (i < 0 || f < 0 || frac.size() > 3 || (dot != std::string_view::npos && frac.empty())) return false;
  den = 1;
  for (size_t k = 0; k < frac.size(); ++k) den *= 10;
  num = i * den + f;
  return num > 0;
}

// What one token says of the pixel format; each part unset when it says nothing of it.
struct Claim {
  std::optional<RawPacking> packing;
  std::optional<int> chroma;  // 420, 422, 444 or 400
  std::optional<int> bits;
  bool fullRange = false, highBits = false;
};

// "420" and the like, as chroma.
std::optional<int> chromaOf(std::string_view s) {
  if (s == "420" || s == "422" || s == "444" || s == "400") return static_cast<int>(whole(s));
  return std::nullopt;
}

// A depth suffix: "", "10", "10le", "16le"; false for anything else.
bool depthSuffix(std::string_view s, Claim& c) {
  if (s.ends_with("le")) s.remove_suffix(2);
  if (s.empty()) return true;
  const int64_t b = whole(s);
  if (b < 8 || b > 16) return false;
  c.bits = static_cast<int>(b);
  return true;
}

// The pixel format a token names; nullopt when it names none.
std::optional<Claim> pixelFormat(std::string_view t) {
  struct Fixed {
    std::string_view name;
    RawPacking packing;
    int chroma, bits;
  };
  static constexpr Fixed kFixed[] = {
      {"nv12", RawPacking::NV12, 420, 8},    {"nv21", RawPacking::NV21, 420, 8}, {"p010", RawPacking::NV12, 420, 10},
      {"p010le", RawPacking::NV12, 420, 10}, {"yuyv", RawPacking::YUYV, 422, 8}, {"yuy2", RawPacking::YUYV, 422, 8},
      {"yuyv422", RawPacking::YUYV, 422, 8}, {"uyvy", RawPacking::UYVY, 422, 8}, {"uyvy422", RawPacking::UYVY, 422, 8},
      {"rgb24", RawPacking::RGB, 444, 8},    {"rgb", RawPacking::RGB, 444, 8},   {"bgr24", RawPacking::BGR, 444, 8},
      {"bgr", RawPacking::BGR, 444, 8},
  };
  for (const Fixed& f : kFixed)
    if (t == f.name) return Claim{f.packing, f.chroma, f.bits, false, t.starts_with("p010")};
  Claim c;
  c.packing = RawPacking::Planar;
  if (t.starts_with("gray") || t.starts_with("grey")) {
    c.chroma = 400;
    return depthSuffix(t.substr(4), c) ? std::optional(c) : std::nullopt;
  }
  if (t.starts_with("yuvj")) {
    c.fullRange = true;
    t.remove_prefix(4);
  } else if (t.starts_with("yuv")) {
    t.remove_prefix(3);
  } else if (t.starts_with("i4")) {
    t.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  c.chroma = chromaOf(t.substr(0, 3));
  if (!c.chroma || *c.chroma == 400) return std::nullopt;
  t.remove_prefix(3);
  if (t.starts_with("p")) t.remove_prefix(1);
  if (!depthSuffix(t, c) || (c.fullRange && c.bits)) return std::nullopt;
  return c;
}

// Whether a token is shaped like a pixel format (a known stem followed by
// digits and the letters of "p", "le", "be", "a"), named or not; a bare
// stem ("yuv", the usual extension) is not.
bool formatShaped(std::string_view t) {
  static constexpr std::string_view kStems[] = {"yuvj", "yuv", "gray", "grey", "nv",  "p0",  "p2",
                                                "p4",   "rgb", "bgr",  "yuy",  "uyv", "yvy", "i4"};
  for (std::string_view stem : kStems) {
    if (!t.starts_with(stem) || t.size() == stem.size()) continue;
    for (char c : t.substr(stem.size()))
      if (!isDigit(c) && std::string_view("pleba").find(c) == std::string_view::npos) return false;
    return true;
  }
  return false;
}

// The claims of every token, merged; a part two tokens state differently
// is an error naming both.
struct Merged {
  Claim claim;
  std::string packingBy, chromaBy, bitsBy;  // the token that stated each

  Error add(const Claim& c, const std::string& token) {
    if (Error e = merge(claim.packing, c.packing, packingBy, token)) return e;
    if (Error e = merge(claim.chroma, c.chroma, chromaBy, token)) return e;
    if (Error e = merge(claim.bits, c.bits, bitsBy, token)) return e;
    claim.fullRange |= c.fullRange;
    claim.highBits |= c.highBits;
    return Error();
  }

 private:
  template <typename T>
  static Error merge(std::optional<T>& have, const std::optional<T>& add, std::string& by, const std::string& token) {
    if (!add) return Error();
    if (have && *have != *add) return Error("the name's tokens " + by + " and " + token + " disagree");
    if (!have) by = token;
    have = add;
    return Error();
  }
};

// Sizes named as video formats name them, and the CIF family of the
// videoconferencing test sequences (foreman_cif.yuv).
struct NamedSize {
  std::string_view name;
  int64_t width, height;
};
constexpr NamedSize kNamedSizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}, {"2160p", 3840, 2160},
                                     {"sqcif", 128, 96},  {"qcif", 176, 144},    {"cif", 352, 288},
                                     {"4cif", 704, 576},  {"16cif", 1408, 1152}};

Error mustGive(const char* what) {
  return Error(std::string("the name must give the ") + what + ", as in " + std::string(kRawNameExample));
}

}  // namespace

Error parseRawName(std::string_view path, RawLayout& out) {
  out = RawLayout();
  Merged format;
  int64_t w = 0, h = 0;
  std::string sizeBy;
  int64_t fpsNum = 0, fpsDen = 1, bareNum = 0, bareDen = 1, bareRates = 0;
  for (const std::string& t : tokens(path)) {
    const std::string_view v(t);
    int64_t tw = -1, th = -1;
    if (const size_t x = v.find('x'); x != std::string_view::npos) {
      tw = whole(v.substr(0, x));
      th = whole(v.substr(x + 1));
    }
    for (const NamedSize& n : kNamedSizes) {
      if (!v.starts_with(n.name)) continue;
      // "1080p50": the size and its rate in one.
      int64_t num, den;
      const std::string_view rest = v.substr(n.name.size());
      if (!rest.empty() && !(n.name.ends_with('p') && rate(rest, num, den) && num > 0)) continue;
      if (!rest.empty()) fpsNum = num, fpsDen = den;
      tw = n.width, th = n.height;
    }
    if (tw >= 0 && th >= 0) {
      if (tw == 0 || th == 0) return Error("invalid size " + t);
      if (!sizeBy.empty() && (tw != w || th != h)) return Error("the name gives two sizes, " + sizeBy + " and " + t);
      w = tw, h = th, sizeBy = t;
      continue;
    }
    if (std::optional<Claim> c = pixelFormat(v)) {
      if (Error e = format.add(*c, t)) return e;
      continue;
    }
    if (formatShaped(v)) return Error("unsupported pixel format " + fileText(t));
    if (std::optional<int> chroma = chromaOf(v)) {
      Claim only;
      only.chroma = chroma;
      if (Error e = format.add(only, t)) return e;
      continue;
    }
    if (v.ends_with("bit")) {
      Claim c;
      if (depthSuffix(v.substr(0, v.size() - 3), c) && c.bits) {
        if (Error e = format.add(c, t)) return e;
        continue;
      }
    }
    int64_t num, den;
    if (v.ends_with("fps") && rate(v.substr(0, v.size() - 3), num, den)) {
      fpsNum = num, fpsDen = den;
    } else if (v[0] != '0' && rate(v, num, den) && num <= 300 * den) {
      bareNum = num, bareDen = den, ++bareRates;
    }
  }
  const Claim& c = format.claim;
  out.formatStated = c.packing || c.chroma;
  if (sizeBy.empty()) return mustGive(out.formatStated ? "size" : "size and format");
  out.width = w;
  out.height = h;
  out.packing = c.packing.value_or(RawPacking::Planar);
  const int chroma = c.chroma.value_or(420);
  out.mono = chroma == 400;
  out.shiftX = out.mono || chroma == 444 ? 0 : 1;
  out.shiftY = chroma == 420 ? 1 : 0;
  out.bits = static_cast<uint8_t>(c.bits.value_or(8));
  out.fullRange = c.fullRange;
  out.highBits = c.highBits;
  if (!out.yuv()) out.shiftX = out.shiftY = 0;
  if ((out.packing == RawPacking::YUYV || out.packing == RawPacking::UYVY) && w % 2 != 0)
    return Error(format.packingBy + " needs an even width, not " + std::to_string(w));
  // A rate said with "fps" wins; a bare number counts only when it is the one.
  if (fpsNum > 0) {
    out.rateNum = fpsNum, out.rateDen = fpsDen;
  } else if (bareRates == 1) {
    out.rateNum = bareNum, out.rateDen = bareDen;
  }
  return Error();
}

}  // namespace glimm
