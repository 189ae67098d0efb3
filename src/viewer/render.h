#pragma once
// The view's renderer: frames of the image view, the dark background with
// the visible part of the image scaled by the zoom, placed by the centring
// rule plus the pan (frame_plan.h), and sampled by nearest neighbour or
// bilinearly. A frame's cost depends on its area only (render_fast.h does
// the pixel work).
#include <cstdint>
#include <memory>
#include <vector>

#include "base/image.h"
#include "toolkit/canvas.h"
#include "viewer/frame_plan.h"

namespace glimm {

class Glimmer;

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
