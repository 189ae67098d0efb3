// What R and M cost on a 6000x4000 image, each against a reference measured
// in the same run:
//   frames (1080x684 at 1x and 1/4x) drawn from the colour-managed raster
//   against frames from the stored one (goal: at most 1.2x);
//   making the colour-managed raster once (Display P3 to sRGB, through
//   lcms2) against one frame and against copying the raster;
//   turning the image for R (orientation 6, and 3) against copying the
//   raster.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "base/orientation.h"
#include "color/manage.h"
#include "timing.h"
#include "viewer/glimmer.h"

namespace glimm {
namespace {

constexpr int64_t kW = 6000, kH = 4000, frameW = 1080, frameH = 684;

Image variedImage() {
  Image img;
  if (allocateImage(img, kW, kH)) std::abort();
  uint64_t s = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < img.pixels.size(); i += 8) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    std::memcpy(img.pixels.data() + i, &s, 8);
  }
  return img;
}

void row(const char* what, double ms, const char* ref, double refMs, const char* goal) {
  std::printf("%-40s %10.2f  %-22s %10.2f  %6.2f  %s\n", what, ms, ref, refMs, ms / refMs, goal);
}

int run() {
  Image img = variedImage();
  img.meta.colour.hasCicp = true;
  img.meta.colour.primaries = 12;  // Display P3
  img.meta.colour.transfer = 13;
  img.meta.colour.matrix = 1;
  auto g = NewViewer(std::move(img));
  ViewOptions managed;
  managed.colourManaged = true;
  std::printf("%-40s %10s  %-22s %10s  %6s  %s\n", "measured", "ms", "reference", "ms", "ratio", "goal");

  for (int64_t zoom : {2, 0}) {
    g->zoomIdx = zoom;
    g->SetOptions({});
    const double off = medianMs(15, [&] { g->generateImage(frameW, frameH); });
    g->SetOptions(managed);
    const double on = medianMs(15, [&] { g->generateImage(frameW, frameH); });
    row(zoom == 2 ? "frame 1x, colour managed" : "frame 1/4x, colour managed", on, "frame, stored raster", off,
        "<= 1.2");
  }

  g->zoomIdx = 2;
  const double frame = medianMs(15, [&] { g->generateImage(frameW, frameH); });
  Image copy;
  if (allocateImage(copy, kW, kH)) std::abort();
  const double copyMs =
      medianMs(5, [&] { std::memcpy(copy.pixels.data(), g->nrgba().pixels.data(), g->nrgba().pixels.size()); });
  const double make = medianMs(3, [&] {
    Image out;
    if (manageColour(g->nrgba(), g->nrgba().meta.colour, {}, out)) std::abort();
  });
  row("managed raster, made once (M on)", make, "one frame 1x", frame, "once per image");
  row("managed raster, made once (M on)", make, "raster copy", copyMs, "once per image");
  for (uint8_t o : {6, 3}) {
    const double turn = medianMs(3, [&] {
      if (reorientImage(copy, o)) std::abort();
    });
    row(o == 6 ? "turn for R, orientation 6" : "turn for R, orientation 3", turn, "raster copy", copyMs,
        "once per toggle");
  }
  std::printf("memory: the managed raster and R's turned copy are each one more raster (%lld MB) at most\n",
              static_cast<long long>(kW * kH * 4 / 1000000));
  return 0;
}

}  // namespace
}  // namespace glimm

int main() { return glimm::run(); }
