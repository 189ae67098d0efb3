// The kept reference image: the view shows it in place of the current image
// with the same zoom, pan and modes, so the same pixel is seen in both; or
// shows their difference, with the pair's metrics; and finds the pixels
// where they differ.
#include <algorithm>
#include <cmath>

#include "viewer/glimmer.h"

namespace glimm {

void Glimmer::SetReference(Glimmer* ref) {
  reference = ref;
  flipped = false;
  if (!ref) difference = DiffMode::Off;
  pairChanged();
  Refresh();
  emitStatus();
}

void Glimmer::ToggleFlip() {
  if (!reference) return;
  flipped = !flipped;
  difference = DiffMode::Off;
  // A float reference is drawn at this view's exposure, and in its channel
  // when it has it.
  if (flipped) {
    reference->SetExposure(exposure);
    reference->SetChannel(channel);
  }
  Refresh();
  emitStatus();
}

void Glimmer::SetDifference(DiffMode m) {
  difference = reference && hasImage ? m : DiffMode::Off;
  if (difference != DiffMode::Off) flipped = false;
  if (difference == DiffMode::Off || metrics) return;
  Metrics worked;
  runWork([&] { worked = compareImages(nrgba, reference->nrgba, bt709); });
  metrics = std::move(worked);
}

void Glimmer::CycleDifference() {
  if (!reference) return;
  SetDifference(difference == DiffMode::Off        ? DiffMode::Absolute
                : difference == DiffMode::Absolute ? DiffMode::Signed
                                                   : DiffMode::Off);
  Refresh();
  emitStatus();
}

void Glimmer::SetDiffGain(int64_t stops) { diffGain = std::clamp<int64_t>(stops, 0, maxDiffGain); }

void Glimmer::pairChanged() {
  metrics.reset();
  SetDifference(difference);
}

bool Glimmer::NextDifference() {
  if (!reference || !hasImage) return false;
  const bool from = mouseInImg && mouseImgX < imgW && mouseImgY < imgH;
  std::optional<std::pair<int64_t, int64_t>> at;  // a whole equal pair is read through: long work
  runWork([&] { at = nextDifference(nrgba, reference->nrgba, from ? mouseImgX : -1, from ? mouseImgY : 0); });
  if (!at) return false;
  // The pixel's centre goes to the view's centre, in whole frame pixels.
  const double zoom = zoomLevels[static_cast<size_t>(zoomIdx)];
  const auto centre = [&](int64_t size, double nat, int64_t px) {
    return std::floor(static_cast<double>(size) / 2 - nat - (static_cast<double>(px) + 0.5) * zoom);
  };
  panX = centre(widgetW, natX, at->first);
  panY = centre(widgetH, natY, at->second);
  mouseImgX = at->first;
  mouseImgY = at->second;
  mouseInImg = true;
  // The wheel then zooms about that pixel.
  lastMouseX = widgetW / 2;
  lastMouseY = widgetH / 2;
  Refresh();
  emitStatus();
  return true;
}

}  // namespace glimm
