#pragma once
// The region's panel: the figures of the marked region (or of the whole
// image when none is marked) for the image, and with a reference kept for
// the reference, their difference and the pair's metrics over the region;
// drawn over the top-left corner of a frame in the built-in font, and as
// tab-separated text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/image.h"
#include "viewer/channel.h"
#include "viewer/metrics.h"
#include "viewer/region_stats.h"

namespace glimm {

// The panel while shown: B steps off, linear counts, log counts, off.
enum class PanelMode : uint8_t { Off, Linear, Log };

struct PanelSet {
  std::string title;  // "image", "reference", "difference"
  std::vector<ChannelStats> channels;
};

struct PanelFigures {
  Rect region;          // what the figures cover, in the image's pixels
  bool marked = false;  // a marked region, not the whole image
  std::vector<PanelSet> sets;
  std::optional<Metrics> metrics;  // with a reference: the pair over the region
};

// The figures of `region` (none: the whole image) of img, with Y, Cb or Cr
// as `shown` those of the codec's planes; with ref, also the reference's,
// the difference's and the pair's metrics (luma by BT.709 when bt709).
PanelFigures panelFigures(const Image& img, const Image* ref, const std::optional<Rect>& region, Channel shown,
                          bool bt709);

// The panel as tab-separated text: a row naming the columns, then one row
// per channel of each set (its figures, the histogram's range and its
// counts per bin), then the metrics' line with a reference.
std::string regionPanelTsv(const PanelFigures& f);

// The panel's lines and histograms, opaque, over the frame's top-left
// corner (clipped to the frame); log: the bars' heights by log(1 + count).
void drawPanel(const PanelFigures& f, bool log, Image& out);

// The panel's size in frame pixels, as drawPanel draws it.
struct PanelSize {
  int64_t width = 0, height = 0;
};
PanelSize panelSize(const PanelFigures& f);

}  // namespace glimm
