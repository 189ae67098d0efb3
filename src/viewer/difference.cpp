#include "viewer/difference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "viewer/overlay.h"
#include "viewer/plane_text.h"
#include "viewer/render_fast.h"

namespace glimm {

namespace {

// Source span [from, to) that frame position f covers: one pixel at 1x and
// above (the nearest neighbour frame's), all the pixels under it below.
struct Span {
  int64_t from, to;
};

Span spanAt(int64_t f, int64_t origin, double zoom, int64_t size) {
  auto at = [&](int64_t pos) { return static_cast<int64_t>(static_cast<double>(pos - origin) / zoom); };
  const int64_t from = std::min(at(f), size - 1);
  const int64_t to = zoom < 1 ? std::clamp(at(f + 1), from + 1, size) : from + 1;
  return {from, to};
}

// Turns differences into frame bytes.
struct Shade {
  DiffMode mode;
  double scale;  // 2^gain * 255 / peak, or * 127 / peak when signed
  int channel;   // -1: colour; else the one shown as grey
  bool grey;     // the plan holds one grey channel
  // Signed, through coolwarm around 0 (false colour): the channel shown, in
  // colour the difference of largest magnitude; none: grey levels.
  const ColourMap* map;
  // For 8-bit samples, whose differences are the whole numbers -255 .. 255:
  // every byte worked out once, at index d + 255 (empty otherwise).
  std::vector<uint8_t> table;

  uint8_t compute(double d) const {
    const double v = mode == DiffMode::Signed ? diffZero + d * scale : std::fabs(d) * scale;
    if (!(v > 0)) return 0;  // NaN cannot reach here (sampleDifference), -inf and below zero can
    return v >= 254.5 ? 255 : static_cast<uint8_t>(std::lround(v));  // half away from zero
  }
  void tabulate() {
    table.resize(511);
    for (int d = -255; d <= 255; ++d) table[static_cast<size_t>(d + 255)] = compute(d);
  }
  uint8_t byte(double d) const { return table.empty() ? compute(d) : table[static_cast<size_t>(d + 255)]; }
  void put(const double* d, uint8_t* px) const {
    if (map) {
      double v = d[channel >= 0 ? channel : 0];
      if (channel < 0 && !grey)
        for (int c = 1; c < 3; ++c)
          if (std::fabs(d[c]) > std::fabs(v)) v = d[c];
      // -m .. m to 0 .. 1, where the grey levels' 1 and 255 lie: matplotlib's
      // entry floor(256 t), the last for t = 1.
      const double t = std::clamp(0.5 + v * scale / 254, 0.0, 1.0);
      const auto& rgb = (*map)[static_cast<size_t>(std::min(t * 256, 255.0))];
      px[0] = rgb[0], px[1] = rgb[1], px[2] = rgb[2], px[3] = 255;
      return;
    }
    if (channel >= 0 || grey) {
      const uint8_t g = byte(d[channel >= 0 ? channel : 0]);
      px[0] = px[1] = px[2] = g;
    } else {
      for (int c = 0; c < 3; ++c) px[c] = byte(d[c]);
    }
    px[3] = 255;
  }
};

int shownChannel(Channel c) {
  switch (c) {
    case Channel::R: return 0;
    case Channel::G: return 1;
    case Channel::B: return 2;
    case Channel::A: return 3;
    default: return -1;
  }
}

// How far a pixel's difference stands out: its largest channel difference
// (a channel the plan does not compare has none: a missing alpha is opaque
// in both, a grey is repeated).
double weight(const double* d) {
  return std::max(std::max(std::fabs(d[0]), std::fabs(d[1])), std::max(std::fabs(d[2]), std::fabs(d[3])));
}

// One frame row below 1x from two 8-bit rasters: for each column, the
// pixel of its footprint (rows rs, scanned row by row) whose largest byte
// difference is largest, shaded.
void pickOnBytes(const Image& cur, const Image& ref, const std::vector<Span>& cols, Span rs, const Shade& shade,
                 uint8_t* row) {
  for (size_t dx = 0; dx < cols.size(); ++dx) {
    if (cols[dx].from >= cols[dx].to) continue;
    int best = -1;
    int64_t bx = 0, by = 0;
    for (int64_t sy = rs.from; sy < rs.to; ++sy) {
      const uint8_t* a = cur.row(sy);
      const uint8_t* b = ref.row(sy);
      for (int64_t sx = cols[dx].from; sx < cols[dx].to; ++sx) {
        const uint8_t* pa = a + sx * 4;
        const uint8_t* pb = b + sx * 4;
        const int w = std::max(std::max(std::abs(pa[0] - pb[0]), std::abs(pa[1] - pb[1])),
                               std::max(std::abs(pa[2] - pb[2]), std::abs(pa[3] - pb[3])));
        if (w > best) best = w, bx = sx, by = sy;
      }
    }
    const uint8_t* pa = cur.row(by) + bx * 4;
    const uint8_t* pb = ref.row(by) + bx * 4;
    const double d[4] = {static_cast<double>(pa[0] - pb[0]), static_cast<double>(pa[1] - pb[1]),
                         static_cast<double>(pa[2] - pb[2]), static_cast<double>(pa[3] - pb[3])};
    shade.put(d, row + dx * 4);
  }
}

}  // namespace

namespace {

// The peak the difference of this channel is shaded against: the planes'
// when Y, Cb or Cr is chosen and both have alike planes, else the plan's.
const Plane* chosenPlane(const Image& img, const Image& other, Channel channel) {
  if ((channel != Channel::Y && channel != Channel::Cb && channel != Channel::Cr) ||
      !alikePlanes(img.planes, other.planes) || (img.planes.monochrome && channel != Channel::Y))
    return nullptr;
  return channel == Channel::Y ? &img.planes.y : channel == Channel::Cb ? &img.planes.cb : &img.planes.cr;
}

}  // namespace

double signedRange(const Image& cur, const Image& ref, Channel channel, int64_t gain) {
  const double peak =
      chosenPlane(cur, ref, channel) ? std::ldexp(1.0, cur.planes.bits) - 1 : planComparison(cur, ref).peak;
  return peak / std::ldexp(1.0, static_cast<int>(std::clamp<int64_t>(gain, 0, maxDiffGain)));
}

void drawDifference(const Image& cur, const Image& ref, const FramePlan& p, DiffMode mode, int64_t gain,
                    Channel channel, bool diverging, Image& out) {
  if (out.width <= 0 || out.height <= 0) return;
  fillBackground(FramePlan{}, out);  // the span too: what lies outside the common area stays background
  const ComparePlan cp = planComparison(cur, ref);
  if (p.drawW <= 0 || p.drawH <= 0 || cp.width <= 0 || cp.height <= 0) return;
  // Y, Cb or Cr chosen and both images have alike planes: that plane's
  // samples, each chroma sample over the pixels it covers.
  const Plane* planeA = chosenPlane(cur, ref, channel);
  const Plane* planeB = chosenPlane(ref, cur, channel);
  const bool luma = channel == Channel::Y;
  const int shiftX = planeA && !luma ? cur.planes.chromaShiftX : 0;
  const int shiftY = planeA && !luma ? cur.planes.chromaShiftY : 0;
  const double peak = planeA ? std::ldexp(1.0, cur.planes.bits) - 1 : cp.peak;
  const double gainScale = std::ldexp(1.0, static_cast<int>(std::clamp<int64_t>(gain, 0, maxDiffGain)));
  Shade shade{mode,
              gainScale * (mode == DiffMode::Signed ? 127 : 255) / peak,
              planeA ? 0 : shownChannel(channel),
              cp.format.channels <= 2,
              nullptr,
              {}};
  if (diverging && mode == DiffMode::Signed) shade.map = &coolwarmMap();
  if (peak == 255 && !cp.format.isFloat() && !shade.map) shade.tabulate();

  // Two 8-bit rasters hold the plan's units as they are (grey repeated, a
  // missing alpha opaque), so below 1x the footprints are searched on them.
  auto rasterUnits = [](const Image& img) {
    return !img.samples.stored() && img.samples.format.type == SampleType::U8 && img.samples.format.bits == 8;
  };
  const bool bytes = !planeA && rasterUnits(cur) && rasterUnits(ref);

  // Columns: each frame column's source span, cut to the common area.
  std::vector<Span> cols(static_cast<size_t>(p.drawW));
  int64_t first = cp.width, last = 0;  // the source columns any frame column needs
  for (int64_t dx = 0; dx < p.drawW; ++dx) {
    Span s = spanAt(p.startOX + dx, p.ox, p.zoom, cur.width);
    s.to = std::min(s.to, cp.width);
    cols[static_cast<size_t>(dx)] = s;
    if (s.from < s.to) first = std::min(first, s.from), last = std::max(last, s.to);
  }
  if (first >= last) return;
  const auto n = static_cast<size_t>(last - first);
  std::vector<double> a(n * 4), b(n * 4), d(n * 4), best(static_cast<size_t>(p.drawW) * 4), bestW(cols.size());

  int64_t prevFrom = -1;
  uint8_t* prev = nullptr;
  for (int64_t dy = 0; dy < p.drawH; ++dy) {
    const int64_t py = p.startOY + dy;
    uint8_t* row = out.row(py) + p.startOX * 4;
    Span rs = spanAt(py, p.oy, p.zoom, cur.height);
    rs.to = std::min(rs.to, cp.height);
    if (rs.from >= rs.to) continue;  // below the common area: background
    if (rs.from == prevFrom) {       // magnified: rows repeat
      std::memcpy(row, prev, static_cast<size_t>(p.drawW) * 4);
      continue;
    }
    const bool single = rs.to - rs.from == 1 && p.zoom >= 1;  // one source pixel per frame pixel
    if (!single && bytes) {
      pickOnBytes(cur, ref, cols, rs, shade, row);
      prevFrom = rs.from;
      prev = row;
      continue;
    }
    if (!single) std::fill(bestW.begin(), bestW.end(), -1.0);
    for (int64_t sy = rs.from; sy < rs.to; ++sy) {
      if (planeA) {
        for (size_t i = 0; i < n; ++i) {
          const auto x = first + static_cast<int64_t>(i);
          d[i * 4] = static_cast<double>(planeSample(cur.planes, *planeA, x >> shiftX, sy >> shiftY)) -
                     planeSample(ref.planes, *planeB, x >> shiftX, sy >> shiftY);
          d[i * 4 + 1] = d[i * 4 + 2] = d[i * 4 + 3] = 0;
        }
      } else {
        compareRow(cur, cp, sy, first, static_cast<int64_t>(n), a.data());
        compareRow(ref, cp, sy, first, static_cast<int64_t>(n), b.data());
        if (cp.format.isFloat()) {
          for (size_t i = 0; i < n * 4; ++i) d[i] = sampleDifference(a[i], b[i]);
        } else {  // integers in doubles: exact, and never NaN
          for (size_t i = 0; i < n * 4; ++i) d[i] = a[i] - b[i];
        }
      }
      if (single) break;
      for (size_t dx = 0; dx < cols.size(); ++dx) {
        for (int64_t sx = cols[dx].from; sx < cols[dx].to; ++sx) {
          const double* px = &d[static_cast<size_t>(sx - first) * 4];
          const double w = weight(px);
          if (w > bestW[dx]) bestW[dx] = w, std::memcpy(&best[dx * 4], px, 4 * sizeof(double));
        }
      }
    }
    int64_t prevSx = -1;
    for (size_t dx = 0; dx < cols.size(); ++dx) {
      uint8_t* px = row + dx * 4;
      if (single) {
        const int64_t sx = cols[dx].from;
        if (sx >= cols[dx].to) continue;
        if (sx == prevSx) {
          std::memcpy(px, px - 4, 4);  // magnified: columns repeat
        } else {
          shade.put(&d[static_cast<size_t>(sx - first) * 4], px);
        }
        prevSx = sx;
      } else if (bestW[dx] >= 0) {
        shade.put(&best[dx * 4], px);
      }
    }
    prevFrom = rs.from;
    prev = row;
  }
}

void drawDifferenceValues(const Image& cur, const Image& ref, const FramePlan& p, Image& out) {
  const ComparePlan cp = planComparison(cur, ref);
  const ChannelList cs = comparedChannels(cp);
  const SampleFormat f{static_cast<uint8_t>(cs.count), 32, SampleType::F32};
  if (valueScale(f, p.zoom) < 1 || p.drawW <= 0 || p.drawH <= 0) return;
  // The visible part of the common area, as a small image of differences
  // whose raster is the frame's colour at each pixel's centre (for the ink).
  const auto z = static_cast<int64_t>(p.zoom);
  const int64_t x0 = (p.startOX - p.ox) / z, y0 = (p.startOY - p.oy) / z;
  const int64_t x1 = std::min((p.startOX + p.drawW - 1 - p.ox) / z + 1, cp.width);
  const int64_t y1 = std::min((p.startOY + p.drawH - 1 - p.oy) / z + 1, cp.height);
  Image diff;
  if (x0 >= x1 || y0 >= y1 || allocateImage(diff, x1 - x0, y1 - y0) || allocateSamples(diff, f)) return;
  std::vector<double> a(static_cast<size_t>(diff.width) * 4), b(a.size());
  auto* s = reinterpret_cast<float*>(diff.samples.data.data());
  for (int64_t y = y0; y < y1; ++y) {
    compareRow(cur, cp, y, x0, diff.width, a.data());
    compareRow(ref, cp, y, x0, diff.width, b.data());
    for (int64_t x = 0; x < diff.width; ++x) {
      for (int i = 0; i < cs.count; ++i, ++s) {
        const auto k = static_cast<size_t>(x * 4 + cs.index[i]);
        *s = static_cast<float>(sampleDifference(a[k], b[k]));
      }
      const int64_t fx = std::clamp<int64_t>(p.ox + (x0 + x) * z + z / 2, 0, out.width - 1);
      const int64_t fy = std::clamp<int64_t>(p.oy + y * z + z / 2, 0, out.height - 1);
      std::memcpy(diff.row(y - y0) + x * 4, out.row(fy) + fx * 4, 4);
    }
  }
  FramePlan q = p;
  q.ox = p.ox + x0 * z;
  q.oy = p.oy + y0 * z;
  drawValues(diff, diff, Channel::Colour, q, false, out);
}

}  // namespace glimm
