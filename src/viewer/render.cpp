/*
 * Produces each view frame for the toolkit raster. generateImage plans the frame from the zoom and
 * pan, then draws either the difference of the current and reference images or the shown image
 * with optional checks and values. It then overlays the region outline, strip and panel in that
 * order, each over the last. glimmerRenderer owns one raster whose generator calls back into
 * generateImage, and forwards layout and refresh to it.
 */
#include "viewer/render.h"

#include <algorithm>
#include <cstring>

#include "viewer/glimmer.h"
#include "viewer/overlay.h"
#include "viewer/region.h"
#include "viewer/render_fast.h"
#include "viewer/strip.h"

namespace glimm {

Image Glimmer::generateImage(int64_t w, int64_t h) {
  w = std::max<int64_t>(w, 0);
  h = std::max<int64_t>(h, 0);
  Image out = newFrame(w, h);
  const Look& shown = shownLook();
  if (!shown.image) {
    // With no image the frame is all zero bytes, and the widget size and natural position are left
    // unchanged.
    if (out.pixels.data()) std::memset(out.pixels.data(), 0, out.pixels.size());
    return out;
  }
  widgetW = w;
  widgetH = h;
  // The plan takes the current zoom level and pan, with the widget's size clamped to non-negative
  // values.
  const FramePlan plan =
      planFrame(shown.image->width, shown.image->height, zoomLevels[static_cast<size_t>(zoomIdx)], panX, panY, w, h);
  natX = plan.natX;
  natY = plan.natY;
  if (Difference() != DiffMode::Off) {
    // Opaque, and made of both images' samples: no checks; values are the
    // differences.
    drawDifference(*look_.image, *refLook_.image, plan, options_.difference, options_.diffGain, look_.channel,
                   options_.falseColour == FalseColour::Diverging, out);
    if (options_.values) drawDifferenceValues(*look_.image, *refLook_.image, plan, out);
  } else {
    drawFrame(shown.drawn(), plan, smooth, out);
    if (options_.checks) compositeOverChecks(plan, out);
    if (options_.values) {
      const std::vector<ChannelGroup>& groups = shown.picture->image.groups;
      drawValues(*shown.image, shown.drawn(), shown.channel, plan, options_.checks, out,
                 groups.empty() ? nullptr : &groups[shown.group]);
    }
  }
  // Drawn after the image and its values so the outline lies on top; drawRegionOutline clips it
  // itself.
  if (region_) drawRegionOutline(plan, *region_, out);
  if (StripShown()) drawStrip(*table_, picture_->info.frameIndex, out);
  if (panel_) drawPanel(*panel_, options_.panel == PanelMode::Log, out);
  return out;
}

// The raster is owned here, so the this its generator captures is valid as long as the raster
// exists.
glimmerRenderer::glimmerRenderer(Glimmer& viewer)
    : viewer_(viewer),
      raster_(std::make_unique<tk::Raster>([this](int64_t w, int64_t h) { return viewer_.generateImage(w, h); })) {}

void glimmerRenderer::Layout(tk::Size s) { raster_->Resize(s); }

tk::Size glimmerRenderer::MinSize() const { return {400, 300}; }

std::vector<tk::CanvasObject*> glimmerRenderer::Objects() { return {raster_.get()}; }

void glimmerRenderer::Refresh() { raster_->Refresh(); }

std::unique_ptr<tk::WidgetRenderer> Glimmer::CreateRenderer() { return std::make_unique<glimmerRenderer>(*this); }

}  // namespace glimm
