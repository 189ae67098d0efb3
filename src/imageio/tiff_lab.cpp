#include "imageio/tiff_lab.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimm {

std::unique_ptr<LabToSrgb> LabToSrgb::create() {
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);  // D50
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = nullptr;
  // Floating point end to end: no lookup table, so every pixel gets the
  // exact conversion, rounded once at the end.
  if (lab && srgb)
    t = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  if (lab) cmsCloseProfile(lab);
  if (srgb) cmsCloseProfile(srgb);
  if (!t) return nullptr;
  return std::unique_ptr<LabToSrgb>(new LabToSrgb(t));
}

LabToSrgb::~LabToSrgb() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void LabToSrgb::convert(const uint8_t* src, int bits, int spp, uint8_t* dst, size_t n) const {
  // A chunk at a time, so the buffers stay small whatever the row length.
  constexpr size_t kChunk = 256;
  double lab[3 * kChunk], rgb[3 * kChunk];
  const size_t step = static_cast<size_t>(spp) * (bits == 16 ? 2 : 1);
  for (size_t done = 0; done < n; done += kChunk) {
    const size_t m = std::min(kChunk, n - done);
    for (size_t i = 0; i < m; ++i, src += step) {
      double* p = lab + 3 * i;
      if (bits == 16) {
        uint16_t l;
        int16_t a, b;
        std::memcpy(&l, src, 2);
        std::memcpy(&a, src + 2, 2);
        std::memcpy(&b, src + 4, 2);
        p[0] = l * 100.0 / 65535.0;
        p[1] = a / 256.0;
        p[2] = b / 256.0;
      } else {
        p[0] = src[0] * 100.0 / 255.0;
        p[1] = static_cast<int8_t>(src[1]);
        p[2] = static_cast<int8_t>(src[2]);
      }
    }
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), lab, rgb, static_cast<cmsUInt32Number>(m));
    for (size_t i = 0; i < m; ++i, dst += 4)
      for (int c = 0; c < 3; ++c)
        dst[c] = static_cast<uint8_t>(std::lround(std::clamp(rgb[3 * i + c], 0.0, 1.0) * 255));
  }
}

}  // namespace glimm
