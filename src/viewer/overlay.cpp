/*
 * Draws the two optional overlays into an RGBA frame after the image is in it. compositeOverChecks
 * flattens the visible span over a checkerboard fixed on screen. drawValues writes each visible
 * pixel's values inside its square: it picks either one codec plane or the image's own samples,
 * and asks valueScale for a font scale from the format's widest line and the zoom. It then builds
 * the text with planeLine or valueLines, picks black or white ink from the colour drawn there, and
 * centres the lines through writeLines. The same check greys serve both for compositing and for
 * judging the ink.
 */
#include "viewer/overlay.h"

#include <algorithm>
#include <cstdio>

#include "viewer/font.h"
#include "viewer/plane_text.h"
#include "viewer/sample_text.h"

namespace glimm {

void compositeOverChecks(const FramePlan& p, Image& out) {
  for (int64_t y = p.startOY; y < p.startOY + p.drawH; ++y) {
    uint8_t* d = out.row(y) + p.startOX * 4;
    for (int64_t x = p.startOX; x < p.startOX + p.drawW; ++x, d += 4) {
      const uint32_t a = d[3];
      // The formula returns an opaque pixel's own colour unchanged, so skipping it only saves
      // work.
      if (a == 255) continue;
      // The check comes from frame coordinates, not image ones, so the pattern stays put while
      // panning; x=9, y=3 gives 1+0, which is odd, so the square is dark.
      const uint32_t check = ((x / checkSize + y / checkSize) % 2 == 0) ? checkLight : checkDark;
      // The +127 rounds to nearest: c=200 with a=128 over a light check gives
      // (25600+19431+127)/255 = 177.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((d[c] * a + check * (255 - a) + 127) / 255);
      d[3] = 255;
    }
  }
}

std::vector<std::string> valueLines(const Image& src, int64_t x, int64_t y) {
  const SampleFormat& f = src.samples.format;
  const std::vector<SampleText> values = pixelSamples(src, x, y);
  // One column per digit of the type's largest unsigned value (10 for 32 bits, 5 for 16, else 3),
  // plus one for a minus sign when signed.
  const size_t decWidth = (f.type == SampleType::U32 ? 10 : f.type == SampleType::U16 ? 5 : 3) + f.isSigned;
  std::vector<std::string> lines;
  lines.reserve(values.size());
  for (const SampleText& t : values) {
    // A sample with no hex text is written as its decimal alone.
    if (t.hex.empty()) {
      lines.push_back(t.dec);
    } else {
      // Right-aligns the decimal: "42" at width 5 gets three spaces, and std::min keeps the pad
      // from wrapping when the decimal is longer than the width.
      lines.push_back(t.hex + " " + std::string(decWidth - std::min(decWidth, t.dec.size()), ' ') + t.dec);
    }
  }
  return lines;
}

namespace {

constexpr int64_t margin = 2;

// Text size in font pixels.
int64_t textWidth(const std::vector<std::string>& lines) {
  size_t cols = 0;
  for (const std::string& l : lines) cols = std::max(cols, l.size());
  // One font pixel less than cols advances, so no trailing gap is counted after the last glyph.
  return cols == 0 ? 0 : static_cast<int64_t>(cols) * font::advance - 1;
}
int64_t textHeight(const std::vector<std::string>& lines) {
  // n lines span (n-1)*lineHeight + glyphH: the spacing below the last line is not counted.
  return lines.empty() ? 0 : static_cast<int64_t>(lines.size()) * font::lineHeight - (font::lineHeight - font::glyphH);
}

}  // namespace

void writeLines(const std::vector<std::string>& lines, int64_t left, int64_t top, int64_t s, uint8_t ink, Image& out) {
  for (size_t li = 0; li < lines.size(); ++li) {
    // Lines and columns step by lineHeight and advance times s; each font pixel becomes an s x s
    // block.
    const int64_t y0 = top + static_cast<int64_t>(li) * font::lineHeight * s;
    for (size_t ci = 0; ci < lines[li].size(); ++ci) {
      const auto* g = font::glyph(lines[li][ci]);
      // A character with no glyph is skipped but still takes its column.
      if (!g) continue;
      const int64_t x0 = left + static_cast<int64_t>(ci) * font::advance * s;
      for (int r = 0; r < font::glyphH; ++r) {
        for (int c = 0; c < font::glyphW; ++c) {
          // Each glyph row is a bitmask whose leftmost column is bit glyphW-1.
          if (!((*g)[static_cast<size_t>(r)] >> (font::glyphW - 1 - c) & 1)) continue;
          for (int64_t py = y0 + r * s; py < y0 + (r + 1) * s; ++py) {
            // Clipping is done block by block, so text in a square partly off the frame still
            // draws its visible part.
            if (py < 0 || py >= out.height) continue;
            for (int64_t px = x0 + c * s; px < x0 + (c + 1) * s; ++px) {
              if (px < 0 || px >= out.width) continue;
              uint8_t* d = out.row(py) + px * 4;
              d[0] = d[1] = d[2] = ink;
              d[3] = 255;
            }
          }
        }
      }
    }
  }
}

int64_t valueScale(const SampleFormat& f, double zoom) {
  // Below 1x a pixel is smaller than a frame pixel, so there is nowhere to write.
  if (zoom < 1) return 0;
  // The longest lines: "FFFF 65535" for 16 bits, "8000 -32768" signed,
  // "-6.1035e-05" for halfs, "-1.17549435e-38" for floats.
  size_t cols = 6;
  switch (f.type) {
    case SampleType::U8: cols = 6; break;
    case SampleType::U16: cols = 10; break;
    case SampleType::U32: cols = 19; break;
    case SampleType::F16: cols = 11; break;
    case SampleType::F32: cols = 15; break;
  }
  if (f.isSigned) ++cols;  // the minus sign
  // A line of zeros of the widest length per channel stands in for any pixel's text, so the scale
  // never depends on the values themselves.
  const std::vector<std::string> widest(f.channels, std::string(cols, '0'));
  const int64_t w = textWidth(widest) + 2 * margin, h = textHeight(widest) + 2 * margin;
  const auto z = static_cast<int64_t>(zoom);
  // The largest whole factor for which the padded text fits the z x z square in both directions,
  // capped at 4; 0 makes drawValues draw nothing.
  return std::min<int64_t>({4, z / w, z / h});
}

namespace {

// The plane that channel c shows, or none.
const Plane* shownPlane(const Planes& planes, Channel c) {
  // Without planes the image's own samples are shown.
  if (!planes.present()) return nullptr;
  if (c == Channel::Y) return &planes.y;
  // Monochrome planes have no chroma, so Cb and Cr fall back to the image's samples.
  if (planes.monochrome) return nullptr;
  return c == Channel::Cb ? &planes.cb : c == Channel::Cr ? &planes.cr : nullptr;
}

// A plane sample as valueLines writes an integer: "hex decimal".
std::string planeLine(const Planes& planes, uint16_t v) {
  // Over 8 bits: four hex digits and a decimal field of 5, so 1023 at 10 bits reads "03FF  1023";
  // else two and 3.
  const bool deep = planes.bits > 8;
  char hex[5];
  std::snprintf(hex, sizeof hex, deep ? "%04X" : "%02X", v);
  const std::string dec = std::to_string(v);
  const size_t width = deep ? 5 : 3;
  return std::string(hex) + " " + std::string(width - std::min(width, dec.size()), ' ') + dec;
}

}  // namespace

void drawValues(const Image& src, const Image& drawn, Channel channel, const FramePlan& p, bool overChecks, Image& out,
                const ChannelGroup* group) {
  const Planes& planes = src.planes;
  const Plane* plane = shownPlane(planes, channel);
  // Luma is indexed by image coordinates; chroma by coordinates shifted down by the subsampling.
  const bool luma = plane == &planes.y;
  // One channel at the planes' depth, so valueScale sizes for a single "hex decimal" line.
  const SampleFormat planeFormat{1, planes.bits, planes.bits > 8 ? SampleType::U16 : SampleType::U8};
  const int64_t s = valueScale(plane ? planeFormat : src.samples.format, p.zoom);
  if (s < 1 || p.drawW <= 0 || p.drawH <= 0) return;
  const auto z = static_cast<int64_t>(p.zoom);
  // Transparent pixels are judged against the mean check grey (127.5) when checks are drawn, else
  // against black.
  const double behind = overChecks ? (checkLight + checkDark) / 2.0 : 0;
  // The image pixels whose squares meet the visible span.
  const int64_t ix0 = (p.startOX - p.ox) / z, ix1 = (p.startOX + p.drawW - 1 - p.ox) / z;
  const int64_t iy0 = (p.startOY - p.oy) / z, iy1 = (p.startOY + p.drawH - 1 - p.oy) / z;
  // The loops also stop at the image's edge, since the span may extend past it.
  for (int64_t iy = iy0; iy <= iy1 && iy < src.height; ++iy) {
    for (int64_t ix = ix0; ix <= ix1 && ix < src.width; ++ix) {
      if (group && !group->hasData(ix, iy)) continue;
      // With 4:2:0 shifts, pixel (5,3) shows chroma sample (2,1).
      const std::vector<std::string> lines =
          plane ? std::vector<std::string>{planeLine(planes,
                                                     planeSample(planes, *plane, luma ? ix : ix >> planes.chromaShiftX,
                                                                 luma ? iy : iy >> planes.chromaShiftY))}
                : valueLines(src, ix, iy);
      const uint8_t* c = drawn.row(iy) + ix * 4;
      // Rec. 709 weights on the colour drawn: black ink from mid-grey up.
      const double a = c[3] / 255.0;
      // An opaque mid grey of 128 gives luminance 128, so it gets black ink.
      const double luminance = (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) * a + behind * (1 - a);
      const uint8_t ink = luminance >= 128 ? 0 : 255;
      // Centred in the square; valueScale's fit check leaves at least the margin on each side.
      const int64_t left = p.ox + ix * z + (z - textWidth(lines) * s) / 2;
      const int64_t top = p.oy + iy * z + (z - textHeight(lines) * s) / 2;
      writeLines(lines, left, top, s, ink, out);
    }
  }
}

}  // namespace glimm
