/*
 * Builds the text under the view from a Glimmer's zoom, flags, image size and pointer, and hands
 * it, with the inspector line, to the viewer's callbacks. statusLine picks one of three results:
 * the dash form when the zoom is below 1 or the pointer is off the image, nothing when the
 * recorded pixel lies outside it, or a readout of that pixel's 8-bit raster values with YCbCr from
 * BT.709 or BT.601. emitStatus always ends by running emitInspector, whether or not a status line
 * was sent.
 */
#include "viewer/status.h"

#include <algorithm>
#include <cstdio>

#include "color/ycbcr.h"
#include "viewer/glimmer.h"
#include "viewer/inspector.h"

namespace glimm {

namespace {

template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  // snprintf returns the length it wanted to write, so the result is clamped to the 255 characters
  // buf holds; a negative (error) return gives an empty string.
  return std::string(buf, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// "Zoom: 1x | Smooth: OFF | BT.601 | Y^=0 | ": what every form shows after the image size.
std::string settingsPart(const Glimmer& g) {
  const std::string zLabel = zoomLabel(zoomLevels[static_cast<size_t>(g.zoomIdx)]);
  return format("Zoom: %s | Smooth: %s | %s%s | ", zLabel.c_str(), g.smooth ? "ON" : "OFF",
                g.bt709 ? "BT.709" : "BT.601", g.flipY ? " | Y^=0" : "");
}

}  // namespace

std::string zoomLabel(double z) {
  // Below 1x the reciprocal is shown: 0.25 gives "1/4x", while 2 gives "2x".
  if (z >= 1) return format("%.0fx", z);
  return format("1/%.0fx", 1 / z);
}

std::string dashStatusLine(const Glimmer& g) {
  return settingsPart(g) + "[-, -] RGB: -- -- -- (---,---,---) YCbCr: -- -- -- (---,---,---)";
}

std::optional<std::string> statusLine(const Glimmer& g) {
  const double zoom = zoomLevels[static_cast<size_t>(g.zoomIdx)];
  const std::string resPrefix = format("%lldx%lld | ", static_cast<long long>(g.imgW), static_cast<long long>(g.imgH));

  // Below 1x a frame pixel covers several image pixels, so none is named.
  if (zoom < 1 || !g.mouseInImg) return resPrefix + dashStatusLine(g);
  // The caller sends no line in this case.
  if (g.mouseImgX < 0 || g.mouseImgX >= g.imgW || g.mouseImgY < 0 || g.mouseImgY >= g.imgH) {
    return std::nullopt;
  }
  // The raster holds 4 bytes a pixel, with R, G and B at offsets 0 to 2; alpha is not shown.
  const uint8_t* px = g.nrgba().row(g.mouseImgY) + g.mouseImgX * 4;
  const uint8_t r = px[0], gr = px[1], b = px[2];
  const std::string rgbHex = format("%02X %02X %02X", r, gr, b);
  const std::string rgbDec = format("%d,%d,%d", r, gr, b);
  const YCbCr c = g.bt709 ? RGBToYCbCr709(r, gr, b) : RGBToYCbCr601(r, gr, b);
  const std::string ycbcrHex = format("%02X %02X %02X", c.y, c.cb, c.cr);
  const std::string ycbcrDec = format("%d,%d,%d", c.y, c.cb, c.cr);
  // With flipY, rows count from the bottom: in a 100-row image, mouse row 0 shows as 99.
  const int64_t displayY = g.flipY ? g.imgH - 1 - g.mouseImgY : g.mouseImgY;
  return resPrefix + settingsPart(g) +
         format("[%lld,%lld] RGB: %s (%s) YCbCr: %s (%s)", static_cast<long long>(g.mouseImgX),
                static_cast<long long>(displayY), rgbHex.c_str(), rgbDec.c_str(), ycbcrHex.c_str(), ycbcrDec.c_str());
}

void Glimmer::emitStatus() const {
  if (statusCallback) {
    if (const auto line = statusLine(*this)) statusCallback(*line);
  }
  // The inspector is emitted even when statusLine gave nothing.
  emitInspector();
}

void Glimmer::emitInspector() const {
  if (!options_.inspector || !inspectorCallback) return;
  // The pointer is to a local, so it is valid only during the call.
  if (const auto line = inspectorLine(*this)) inspectorCallback(&*line);
}

}  // namespace glimm
