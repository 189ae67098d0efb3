#include "imageio/webp_rgb.h"

namespace glimm {
namespace {

constexpr int kFix = 6;  // fraction bits of the matrix's result
constexpr int kMask = (256 << kFix) - 1;

int multHi(int v, int coeff) { return (v * coeff) >> 8; }
uint8_t clip8(int v) { return static_cast<uint8_t>((v & ~kMask) == 0 ? v >> kFix : v < 0 ? 0 : 255); }

void toRgb(int y, int u, int v, uint8_t* dst) {
  dst[0] = clip8(multHi(y, 19077) + multHi(v, 26149) - 14234);
  dst[1] = clip8(multHi(y, 19077) - multHi(u, 6419) - multHi(v, 13320) + 8708);
  dst[2] = clip8(multHi(y, 19077) + multHi(u, 33050) - 17685);
}

// U in the low and V in the high half, so both are averaged at once.
uint32_t loadUv(uint8_t u, uint8_t v) { return u | static_cast<uint32_t>(v) << 16; }

void put(uint8_t y, uint32_t uv, uint8_t* dst) {
  toRgb(y, static_cast<int>(uv & 0xff), static_cast<int>(uv >> 16), dst);
}

// One pair of output rows (`bottomY` null for a single row) between chroma
// rows `topU/V` (above) and `curU/V` (below), as libwebp's upsampler.
void upsamplePair(const uint8_t* topY, const uint8_t* bottomY, const uint8_t* topU, const uint8_t* topV,
                  const uint8_t* curU, const uint8_t* curV, uint8_t* topDst, uint8_t* bottomDst, int64_t len) {
  const int64_t lastPair = (len - 1) >> 1;
  uint32_t tl = loadUv(topU[0], topV[0]);
  uint32_t l = loadUv(curU[0], curV[0]);
  put(topY[0], (3 * tl + l + 0x00020002u) >> 2, topDst);
  if (bottomY) put(bottomY[0], (3 * l + tl + 0x00020002u) >> 2, bottomDst);
  for (int64_t x = 1; x <= lastPair; ++x) {
    const uint32_t t = loadUv(topU[x], topV[x]);
    const uint32_t uv = loadUv(curU[x], curV[x]);
    const uint32_t avg = tl + t + l + uv + 0x00080008u;
    const uint32_t diag12 = (avg + 2 * (t + l)) >> 3;
    const uint32_t diag03 = (avg + 2 * (tl + uv)) >> 3;
    put(topY[2 * x - 1], (diag12 + tl) >> 1, topDst + (2 * x - 1) * 4);
    put(topY[2 * x], (diag03 + t) >> 1, topDst + 2 * x * 4);
    if (bottomY) {
      put(bottomY[2 * x - 1], (diag03 + l) >> 1, bottomDst + (2 * x - 1) * 4);
      put(bottomY[2 * x], (diag12 + uv) >> 1, bottomDst + 2 * x * 4);
    }
    tl = t;
    l = uv;
  }
  if (!(len & 1)) {
    put(topY[len - 1], (3 * tl + l + 0x00020002u) >> 2, topDst + (len - 1) * 4);
    if (bottomY) put(bottomY[len - 1], (3 * l + tl + 0x00020002u) >> 2, bottomDst + (len - 1) * 4);
  }
}

}  // namespace

void webpPlanesToRgba(const Planes& planes, const uint8_t* alpha, Image& out) {
  const int64_t w = out.width, h = out.height, cw = planes.cb.width;
  const uint8_t* y = planes.y.data.data();
  const uint8_t* u = planes.cb.data.data();
  const uint8_t* v = planes.cr.data.data();
  auto yRow = [&](int64_t r) { return y + r * w; };
  auto uRow = [&](int64_t r) { return u + r * cw; };
  auto vRow = [&](int64_t r) { return v + r * cw; };
  // Row 0 alone, then rows 2k-1 and 2k between chroma rows k-1 and k, then
  // the last row alone when the height is even.
  upsamplePair(yRow(0), nullptr, uRow(0), vRow(0), uRow(0), vRow(0), out.row(0), nullptr, w);
  int64_t k = 1;
  for (; 2 * k < h; ++k)
    upsamplePair(yRow(2 * k - 1), yRow(2 * k), uRow(k - 1), vRow(k - 1), uRow(k), vRow(k), out.row(2 * k - 1),
                 out.row(2 * k), w);
  if (!(h & 1))
    upsamplePair(yRow(h - 1), nullptr, uRow(k - 1), vRow(k - 1), uRow(k - 1), vRow(k - 1), out.row(h - 1), nullptr, w);
  for (int64_t r = 0; r < h; ++r) {
    uint8_t* row = out.row(r);
    for (int64_t x = 0; x < w; ++x) row[x * 4 + 3] = alpha ? alpha[r * w + x] : 255;
  }
}

}  // namespace glimm
