#pragma once
// Frames of the image view: the dark background with the visible part of the
// image scaled by the zoom, placed by the centring rule plus the pan, and
// sampled by nearest neighbour or bilinearly. A frame's cost depends on its
// area only (render_fast.h does the pixel work).
#include <cstdint>
#include <memory>
#include <vector>

#include "base/image.h"
#include "toolkit/canvas.h"

namespace glimm {

class Glimmer;

// Opaque dark grey behind and around the image.
inline constexpr uint8_t bg[4] = {40, 40, 40, 255};

int64_t clampInt(int64_t v, int64_t lo, int64_t hi);

// Where the scaled image lands in a w x h frame, in whole frame pixels.
struct FramePlan {
  double zoom = 1;
  double natX = 0, natY = 0;  // centring offsets
  int64_t ox = 0, oy = 0;     // frame position of the image's top-left corner
  // The visible span: frame rectangle covered by the image (empty when either is <= 0).
  int64_t startOX = 0, startOY = 0, drawW = 0, drawH = 0;
};
FramePlan planFrame(int64_t imgW, int64_t imgH, double zoom, double panX, double panY, int64_t w, int64_t h);

// A w x h frame with uninitialised pixels (every pixel gets written).
Image newFrame(int64_t w, int64_t h);

// The view's renderer: one raster covering the widget, whose generator is the
// viewer's generateImage.
class glimmerRenderer : public tk::WidgetRenderer {
 public:
  explicit glimmerRenderer(Glimmer& viewer);
  void Layout(tk::Size s) override;
  tk::Size MinSize() const override;
  std::vector<tk::CanvasObject*> Objects() override;
  void Refresh() override;
  tk::Raster& raster() { return *raster_; }

 private:
  Glimmer& viewer_;
  std::unique_ptr<tk::Raster> raster_;
};

}  // namespace glimm
