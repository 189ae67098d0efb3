/*
 * Builds a Little CMS source profile from a file's colour description, trying an embedded ICC
 * profile first, then CICP codes turned into primaries and tone curves, then PNG gAMA and cHRM,
 * and sRGB when nothing is said. manageColour pairs that profile with the display's or sRGB's,
 * makes one transform and runs it over bands of rows of copied pixels. colourText reads the same
 * description only to name it. The deleters below bind each Little CMS handle to a unique_ptr.
 */
#include "color/manage.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/bands.h"

namespace glimm {
namespace {

// Profiles and transforms are void pointers in Little CMS, so these deleters let every early
// return release what was opened.
struct ProfileClose {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;
struct TransformDelete {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
struct CurveFree {
  void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

// One H.273 primaries code with the CIE xy chromaticities of red, green, blue and white.
struct Primaries {
  uint16_t code;
  const char* name;
  double rx, ry, gx, gy, bx, by, wx, wy;
};
// The D65 white, and a second white that codes 4 and 8 use.
constexpr double kD65x = 0.3127, kD65y = 0.3290, kCx = 0.310, kCy = 0.316;
constexpr Primaries kPrimaries[] = {
    {1, "BT.709", 0.640, 0.330, 0.300, 0.600, 0.150, 0.060, kD65x, kD65y},
    {4, "BT.470 M", 0.670, 0.330, 0.210, 0.710, 0.140, 0.080, kCx, kCy},
    {5, "BT.470 BG", 0.640, 0.330, 0.290, 0.600, 0.150, 0.060, kD65x, kD65y},
    {6, "BT.601", 0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65x, kD65y},
    {7, "SMPTE 240", 0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65x, kD65y},
    {8, "film", 0.681, 0.319, 0.243, 0.692, 0.145, 0.049, kCx, kCy},
    {9, "BT.2020", 0.708, 0.292, 0.170, 0.797, 0.131, 0.046, kD65x, kD65y},
    {11, "DCI-P3", 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351},
    {12, "Display P3", 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65x, kD65y},
    {22, "EBU 3213", 0.630, 0.340, 0.295, 0.605, 0.155, 0.077, kD65x, kD65y},
};

// A linear search; codes not in the table give null, which sourceProfile refuses.
const Primaries* primariesFor(uint16_t code) {
  for (const Primaries& p : kPrimaries)
    if (p.code == code) return &p;
  return nullptr;
}

// Codes 1, 6, 14 and 15 share one name because transferCurve gives them one curve; the codes named
// here are the codes it has curves for.
const char* transferName(uint16_t code) {
  switch (code) {
    case 1:
    case 6:
    case 14:
    case 15: return "BT.709";
    case 4: return "gamma 2.2";
    case 5: return "gamma 2.8";
    case 8: return "linear";
    case 13: return "sRGB";
    case 16: return "PQ";
    case 18: return "HLG";
    default: return nullptr;
  }
}

// Linear light of a PQ signal, 1 at 203 cd/m2.
double pqToSdr(double e) {
  // With p = e^(1/m2), nits = 10000·((p − c1)/(c2 − c3·p))^(1/m1): e = 1 gives p = 1 and a ratio
  // of 1, so 10000 nits, clipped to 1; e = 0 gives 0.
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
               c3 = 2392.0 / 4096 * 32;
  const double p = std::pow(std::max(e, 0.0), 1 / m2);
  const double nits = 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
  return std::min(nits / 203, 1.0);
}

// Scene light of an HLG signal, 1 at a 75% signal.
double hlgToSdr(double e) {
  // Below half the signal, scene light is v²/3, above it exponential; dividing by scene(0.75) ≈
  // 0.265 makes 0.75 white, so e = 0.5 gives about 0.31 and e = 1 about 3.8, clipped to 1.
  const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
  auto scene = [&](double v) { return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12; };
  return std::min(scene(std::max(e, 0.0)) / scene(0.75), 1.0);
}

// Samples f at 4096 even steps, i / 4095, into a float curve; null when it cannot be built.
Curve tabulated(double (*f)(double)) {
  std::vector<float> t(4096);
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(f(static_cast<double>(i) / (t.size() - 1)));
  return Curve(cmsBuildTabulatedToneCurveFloat(nullptr, static_cast<cmsUInt32Number>(t.size()), t.data()));
}

// Little CMS type 4: Y = (a·X + b)^g from X = d up, c·X below.
Curve parametric(double g, double a, double b, double c, double d) {
  const double params[5] = {g, a, b, c, d};
  return Curve(cmsBuildParametricToneCurve(nullptr, 4, params));
}

Curve srgbCurve() { return parametric(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045); }

Curve transferCurve(uint16_t code) {
  switch (code) {
    case 1:
    case 6:
    case 14:
    // Exponent 1/0.45 and slope 1/4.5 below 0.081, which is 4.5 × 0.018.
    case 15: return parametric(1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081);
    case 4: return Curve(cmsBuildGamma(nullptr, 2.2));
    case 5: return Curve(cmsBuildGamma(nullptr, 2.8));
    case 8: return Curve(cmsBuildGamma(nullptr, 1.0));
    case 13: return srgbCurve();
    case 16: return tabulated(pqToSdr);
    case 18: return tabulated(hlgToSdr);
    default: return nullptr;
  }
}

Profile rgbProfile(double wx, double wy, const double rgb[6], const Curve& curve) {
  // A curve that could not be built yields no profile.
  if (!curve) return nullptr;
  const cmsCIExyY white = {wx, wy, 1};
  const cmsCIExyYTRIPLE prim = {{rgb[0], rgb[1], 1}, {rgb[2], rgb[3], 1}, {rgb[4], rgb[5], 1}};
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  return Profile(cmsCreateRGBProfile(&white, &prim, curves));
}

// The source profile c describes, or sRGB; null and `why` when it cannot be used.
Profile sourceProfile(const ColourDescription& c, std::string& why) {
  // An ICC profile too big to keep is refused rather than replaced by a guess.
  if (c.icc.empty() && c.droppedIccBytes) {
    why = "its ICC profile of " + std::to_string(c.droppedIccBytes) + " bytes is over the " +
          std::to_string(kMaxIccBytes >> 20) + " MiB kept";
    return nullptr;
  }
  if (!c.icc.empty()) {
    Profile p(cmsOpenProfileFromMem(c.icc.data(), static_cast<cmsUInt32Number>(c.icc.size())));
    // A damaged profile leaves p null with why set; taking its space as RGB skips the check below,
    // and the null is returned.
    if (!p) why = "damaged ICC profile";
    const cmsColorSpaceSignature space = p ? cmsGetColorSpace(p.get()) : cmsSigRgbData;
    if (p && space != cmsSigRgbData && space != cmsSigGrayData) {
      why = "ICC profile not for RGB or grey";
      return nullptr;
    }
    return p;
  }
  if (c.hasCicp) {
    const Primaries* p = primariesFor(c.primaries);
    Curve curve = transferCurve(c.transfer);
    if (!p || !curve) {
      why = "unsupported CICP primaries or transfer";
      return nullptr;
    }
    const double rgb[6] = {p->rx, p->ry, p->gx, p->gy, p->bx, p->by};
    return rgbProfile(p->wx, p->wy, rgb, curve);
  }
  // Used only without an sRGB chunk; both are in 1/100000 units, so gAMA 45455 gives a curve
  // exponent of 100000 / 45455 ≈ 2.2.
  if (c.srgbIntent < 0 && (c.gamma || c.hasChrm)) {
    // Code 1 is in kPrimaries, so this is never null.
    const Primaries& s = *primariesFor(1);
    double rgb[6] = {s.rx, s.ry, s.gx, s.gy, s.bx, s.by};
    double wx = s.wx, wy = s.wy;
    if (c.hasChrm) {
      // cHRM order: white x, y, then red, green and blue x, y.
      wx = c.chrm[0] / 100000.0, wy = c.chrm[1] / 100000.0;
      for (int i = 0; i < 6; ++i) rgb[i] = c.chrm[2 + i] / 100000.0;
    }
    Curve curve = c.gamma ? Curve(cmsBuildGamma(nullptr, 100000.0 / c.gamma)) : srgbCurve();
    Profile p = rgbProfile(wx, wy, rgb, curve);
    if (!p) why = "invalid gAMA or cHRM";
    return p;
  }
  return Profile(cmsCreate_sRGBProfile());
}

}  // namespace

// Each description present adds one part, comma-joined, in the order ICC, dropped ICC, CICP, sRGB,
// gAMA, cHRM.
std::string colourText(const ColourDescription& c) {
  std::string s;
  auto part = [&](const std::string& t) {
    if (!s.empty()) s.append(", ");
    s.append(t);
  };
  if (!c.icc.empty()) {
    std::string desc;
    if (Profile p{cmsOpenProfileFromMem(c.icc.data(), static_cast<cmsUInt32Number>(c.icc.size()))}) {
      // Zeroed so a profile without a description leaves desc empty and the plain label is used.
      char buf[256] = {};
      cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", buf, sizeof buf);
      desc = buf;
    }
    part(desc.empty() ? std::string("ICC profile") : "ICC \"" + fileText(desc, 60) + "\"");
  }
  if (c.icc.empty() && c.droppedIccBytes)
    part("ICC profile of " + std::to_string(c.droppedIccBytes) + " bytes not kept");
  if (c.hasCicp) {
    std::string t =
        "CICP " + std::to_string(c.primaries) + "/" + std::to_string(c.transfer) + "/" + std::to_string(c.matrix);
    // Codes without a name are named as odd, so that a reader sees what the
    // colours are not managed for.
    if (const Primaries* p = primariesFor(c.primaries))
      t.append(" ").append(p->name);
    else if (c.primaries != 2)
      t.append(" unknown primaries ").append(std::to_string(c.primaries));
    if (const char* n = transferName(c.transfer))
      t.append(" ").append(n);
    else if (c.transfer != 2)
      t.append(" unknown transfer ").append(std::to_string(c.transfer));
    if (c.matrixAsBt601) t.append(", matrix ").append(std::to_string(c.matrix)).append(" shown as BT.601");
    part(t);
  }
  if (c.srgbIntent >= 0) part("sRGB");
  if (c.gamma) {
    char buf[32];
    // The stored value is 100000 times the file's: 45455 prints as 0.45455.
    std::snprintf(buf, sizeof buf, "gAMA %.5f", c.gamma / 100000.0);
    part(buf);
  }
  if (c.hasChrm) part("cHRM");
  return s;
}

Error manageColour(const Image& src, const ColourDescription& c, const std::vector<uint8_t>& display, Image& out) {
  std::string why;
  Profile in = sourceProfile(c, why);
  if (!in) return Error(why);
  Profile to(display.empty() ? cmsCreate_sRGBProfile()
                             : cmsOpenProfileFromMem(display.data(), static_cast<cmsUInt32Number>(display.size())));
  if (!to || cmsGetColorSpace(to.get()) != cmsSigRgbData) return Error("unusable display profile");
  // A grey profile reads the first of each pixel's four bytes (R, which
  // equals G and B in a grey image's raster) and skips the other three.
  const bool grey = cmsGetColorSpace(in.get()) == cmsSigGrayData;
  const cmsUInt32Number inFormat =
      grey ? (COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3)) : TYPE_RGBA_8;
  // Without the one-pixel cache a transform may run on several threads at
  // once; the results are the same.
  std::unique_ptr<void, TransformDelete> xf(
      cmsCreateTransform(in.get(), inFormat, to.get(), TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  if (!xf) return Error("no transform between these profiles");
  // The raster is allocated only once both profiles and the transform exist, so a refusal costs
  // none.
  if (Error e = allocateImage(out, src.width, src.height)) return e;
  // Bands of rows on every core. Alpha is not written by the transform: it
  // stays as copied.
  const int bands = bandCount(src.height, 64);
  runBands(bands, [&](int band) {
    const int64_t y0 = bandStart(src.height, band, bands), y1 = bandStart(src.height, band + 1, bands);
    // The whole band is copied first, then transformed row by row in place; the transform writes
    // only RGB, so the copied alpha stays.
    std::memcpy(out.row(y0), src.row(y0), static_cast<size_t>(src.width) * 4 * static_cast<size_t>(y1 - y0));
    for (int64_t y = y0; y < y1; ++y)
      cmsDoTransform(xf.get(), src.row(y), out.row(y), static_cast<cmsUInt32Number>(src.width));
  });
  return Error();
}

}  // namespace glimm
