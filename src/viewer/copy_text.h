#pragma once
// What the copy key puts on the clipboard: what the view measures, as
// tab-separated text with a header row. Each source gives its text, or
// nothing when the view does not show what it copies; the first source, in
// copySources' order, that gives text is copied.
#include <string>

namespace glimm {

class Glimmer;

using CopySource = std::string (*)(const Glimmer& g);

// The region panel while it is shown (panel.h: regionPanelTsv).
std::string panelText(const Glimmer& g);

// The per-frame table while its strip is shown: a row per frame worked out
// so far, "frame PSNR Y PSNR Cb PSNR Cr PSNR all SSIM max diff differing pixels"
// (R, G, B, A for pairs without alike planes); frames counted from 1.
std::string frameTableText(const Glimmer& g);

// The pair's metrics while the difference is shown: one row, the channels'
// PSNR, the planes' when compared, SSIM, the largest difference and where it
// first is (rows counted as the status line counts them), and the count of
// differing pixels.
std::string pairMetricsText(const Glimmer& g);

// The pixel under the pointer, at 1x and above: its position as the status
// line gives it, its samples as the file holds them and its Y'CbCr samples
// when the file has planes.
std::string pixelText(const Glimmer& g);

inline constexpr CopySource copySources[] = {panelText, frameTableText, pairMetricsText, pixelText};

// The first source's text that is not empty; empty when none gives any.
std::string copiedText(const Glimmer& g);

}  // namespace glimm
