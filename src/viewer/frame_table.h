#pragma once
// The per-frame table of a pair of streams: for every frame of the file
// shown, its figures against the reference's frame of the same number (or
// the kept frame), as the single-frame metrics work them out, so each row
// equals ffmpeg's psnr filter's line for that frame and scikit-image's SSIM.
// Filled a row at a time while the work goes on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/metrics.h"

namespace glimm {

struct FrameRow {
  // PSNR of the planes ("Y", "Cb", "Cr") when both frames have alike ones,
  // else of the compared channels ("R", "G", "B", "A" or "Y"); and of all.
  std::vector<ChannelError> psnr;
  double psnrAll = 0;
  std::optional<double> ssim;
  double maxDiff = 0;
  int64_t differing = 0;
};

// A frame's row from its metrics.
FrameRow frameRow(const Metrics& m);

struct FrameTable {
  int64_t frames = 0;          // how many rows the table will hold
  std::vector<FrameRow> rows;  // of frames 0 .. rows.size() - 1, so far
  std::string error;           // why the work stopped early; empty otherwise

  bool done() const { return !error.empty() || static_cast<int64_t>(rows.size()) >= frames; }
};

// "frame table 37 of 250 frames", "frame table: 250 frames" once done, or
// "frame table stopped at frame 38: <error>".
std::string tableProgressText(const FrameTable& t);

}  // namespace glimm
