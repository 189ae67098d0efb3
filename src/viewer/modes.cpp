// The optional display modes: inspector line, values on pixels, checkerboard
// behind transparent pixels, the exposure of float images, and one channel
// at a time.
#include <algorithm>

#include "color/exposure.h"
#include "viewer/glimmer.h"
#include "viewer/inspector.h"

namespace glimm {

void Glimmer::ToggleInspector() {
  inspector = !inspector;
  if (!inspector && inspectorCallback) inspectorCallback(nullptr);
  emitInspector();
}

// Both change only the frame; the readout stays as it is.
void Glimmer::ToggleValues() {
  showValues = !showValues;
  Refresh();
}

void Glimmer::ToggleChecks() {
  checks = !checks;
  Refresh();
}

// Only an image that holds float samples has a raster to make again.
bool Glimmer::exposable() const { return hasImage && nrgba.samples.format.isFloat() && nrgba.samples.stored(); }

void Glimmer::SetExposure(int64_t v) {
  v = std::clamp<int64_t>(v, -maxExposure, maxExposure);
  const bool remake = v != exposure && exposable();
  if (remake) {
    exposeRaster(nrgba, static_cast<int>(v));
    SetChannel(channel);  // its grey follows the raster
  }
  exposure = v;
  if (remake) remakeManaged();
}

void Glimmer::stepExposure(int64_t dir) {
  if (difference != DiffMode::Off) {  // the keys step the difference's gain instead
    const int64_t gain = diffGain + dir;
    if (gain < 0 || gain > maxDiffGain) return;
    diffGain = gain;
    Refresh();
    emitStatus();
    return;
  }
  const int64_t to = exposure + dir;
  if (!exposable() || to < -maxExposure || to > maxExposure) return;
  SetExposure(to);
  if (flipped) reference->SetExposure(to);
  Refresh();
  emitStatus();
}

void Glimmer::ExposureDown() { stepExposure(-1); }
void Glimmer::ExposureUp() { stepExposure(+1); }

void Glimmer::SetChannel(Channel c) {
  channel = Channel::Colour;
  channelImage = Image();
  const std::vector<Channel> cs = channelsOf(nrgba);
  if (!hasImage || std::find(cs.begin(), cs.end(), c) == cs.end()) return;
  if (makeChannelImage(nrgba, c, channelImage)) {
    channelImage = Image();
    return;
  }
  channel = c;
}

void Glimmer::CycleChannel() {
  const std::vector<Channel> cs = channelsOf(nrgba);
  if (!hasImage || cs.empty()) return;
  const auto at = std::find(cs.begin(), cs.end(), channel);
  SetChannel(at == cs.end() ? cs.front() : at + 1 == cs.end() ? Channel::Colour : *(at + 1));
  if (flipped) reference->SetChannel(channel);
  Refresh();
  emitInspector();
}

void Glimmer::SetInspectorCallback(std::function<void(const InspectorLine*)> fn) {
  inspectorCallback = std::move(fn);
  emitInspector();
}

}  // namespace glimm
