#include "toolkit/theme.h"

#include <cmath>

namespace tk::theme {
namespace {

float g_scale = 1;
Measure g_measure;

// Counts code points, so non-ASCII text is not measured by its byte length.
size_t codePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

float scale() { return g_scale; }
void setScale(float s) { g_scale = s > 0 ? s : 1; }

float textSize() { return std::round(14 * g_scale); }
float padding() { return std::round(4 * g_scale); }
float headingSize(int level) {
  static const float sizes[] = {24, 18, 16, 14, 14, 14};
  if (level < 1) return textSize();
  return std::round(sizes[level > 6 ? 5 : level - 1] * g_scale);
}
float statusBarHeight() { return std::round(statusBarUnits * g_scale); }

Size measureText(const std::string& text, Face face, float pixelSize) {
  if (g_measure) return g_measure(text, face, pixelSize);
  // DejaVu's advances: 0.602 em for the monospace face, about 0.55 em on
  // average for the proportional ones; line height 1.164 em.
  const float advance = face == Face::Monospace ? 0.602f : 0.55f;
  return {std::ceil(codePoints(text) * advance * pixelSize), std::ceil(1.164f * pixelSize)};
}

void setMeasure(Measure m) { g_measure = std::move(m); }

}  // namespace tk::theme
