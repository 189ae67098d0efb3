/*
 * Turns a frame's metrics into a table row and words the table's progress.
 */
#include "viewer/frame_table.h"

namespace glimm {

FrameRow frameRow(const Metrics& m) {
  // Plane figures are used when the metrics have any, else those of the channels.
  const bool planes = !m.planes.empty();
  return {planes ? m.planes : m.channels, planes ? m.planesPsnr : m.psnr, m.ssim, m.maxDiff, m.differing};
}

std::string tableProgressText(const FrameTable& t) {
  const std::string n = std::to_string(t.frames);
  const std::string done = std::to_string(t.rows.size());
  // The frame that failed is the one after the last finished row, counted from 1.
  if (!t.error.empty()) return "frame table stopped at frame " + std::to_string(t.rows.size() + 1) + ": " + t.error;
  if (t.done()) return "frame table: " + n + (t.frames == 1 ? " frame" : " frames");
  return "frame table " + done + " of " + n + " frames";
}

}  // namespace glimm
