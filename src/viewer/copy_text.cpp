/*
 * Builds the clipboard texts from the viewer's state. Each source reads what Glimmer exposes (the
 * region panel, the frame table, the pair's metrics or the pointer's pixel) and formats it through
 * line as a tab-separated header line followed by value lines. copiedText tries the sources in
 * copySources' order and returns the first text that is not empty.
 */
#include "viewer/copy_text.h"

#include <cmath>

#include "viewer/glimmer.h"
#include "viewer/panel.h"
#include "viewer/plane_text.h"
#include "viewer/sample_text.h"

namespace glimm {

namespace {

// Four decimals, as exact as a user comparing with ffmpeg's output needs;
// "inf" for equal samples.
std::string psnrCell(double v) { return std::isinf(v) ? (v > 0 ? "inf" : "-inf") : printed("%.4f", v); }
// An absent SSIM gives an empty cell, NaN gives "nan", and any other value gets six decimals.
std::string ssimCell(const std::optional<double>& v) { return !v ? "" : std::isnan(*v) ? "nan" : printed("%.6f", *v); }
// Whole differences print without decimals (12 gives "12"); fractional ones go through floatText.
std::string diffCell(double v) { return std::floor(v) == v ? printed("%.0f", v) : floatText(static_cast<float>(v)); }

// Cells joined by tabs, the line ended.
std::string line(const std::vector<std::string>& cells) {
  std::string s;
  // A tab is added only once s holds text, so no cell gets a leading tab.
  for (const std::string& c : cells) s.append(s.empty() ? "" : "\t").append(c);
  return s.append("\n");
}

void addPsnr(std::vector<std::string>& head, std::vector<std::string>& row, const std::vector<ChannelError>& errors,
             double all, const char* allName) {
  // One "PSNR <channel>" column per channel, with the combined column last.
  for (const ChannelError& e : errors) head.push_back("PSNR " + e.name), row.push_back(psnrCell(e.psnr));
  head.push_back(allName), row.push_back(psnrCell(all));
}

}  // namespace

std::string frameTableText(const Glimmer& g) {
  // Empty while the strip is hidden; the table is dereferenced only past this check.
  if (!g.StripShown()) return "";
  const FrameTable& t = *g.Table();
  std::string text;
  for (size_t i = 0; i < t.rows.size(); ++i) {
    const FrameRow& r = t.rows[i];
    std::vector<std::string> head{"frame"}, row{std::to_string(i + 1)};
    addPsnr(head, row, r.psnr, r.psnrAll, "PSNR all");
    head.insert(head.end(), {"SSIM", "max diff", "differing pixels"});
    row.insert(row.end(), {ssimCell(r.ssim), diffCell(r.maxDiff), std::to_string(r.differing)});
    // The header is built from the first row, so its channel columns name that row's channels.
    if (i == 0) text = line(head);
    text.append(line(row));
  }
  // With no rows yet, the header alone is returned, with just the combined PSNR column.
  if (text.empty()) text = line({"frame", "PSNR all", "SSIM", "max diff", "differing pixels"});
  return text;
}

std::string pairMetricsText(const Glimmer& g) {
  const std::optional<Metrics>& metrics = g.PairMetrics();
  // Only while a difference mode is on and the metrics have been computed.
  if (g.Difference() == DiffMode::Off || !metrics) return "";
  const Metrics& m = *metrics;
  std::vector<std::string> head, row;
  addPsnr(head, row, m.channels, m.psnr, "PSNR all");
  if (!m.planes.empty()) addPsnr(head, row, m.planes, m.planesPsnr, "PSNR Y'CbCr all");
  const bool at = m.maxY >= 0;
  // A negative maxY means there is no location, and the cells are left empty. With flipY, rows
  // count from the bottom: imgH 100 and maxY 10 give 89.
  const int64_t y = at && g.flipY ? g.imgH - 1 - m.maxY : m.maxY;
  head.insert(head.end(), {"SSIM", "max diff", "max diff x", "max diff y", "differing pixels"});
  row.insert(row.end(), {ssimCell(m.ssim), diffCell(m.maxDiff), at ? std::to_string(m.maxX) : "",
                         at ? std::to_string(y) : "", std::to_string(m.differing)});
  return line(head) + line(row);
}

std::string pixelText(const Glimmer& g) {
  const Look& shown = g.shownLook();
  // Nothing is copied below 1x, or while the pointer is off the image.
  if (!shown.image || !g.mouseInImg || zoomLevels[static_cast<size_t>(g.zoomIdx)] < 1) return "";
  const Image& img = *shown.image;
  const int64_t x = g.mouseImgX, y = g.mouseImgY;
  // The pointer's image position must also fall inside the shown image itself.
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return "";
  std::vector<std::string> head{"x", "y"}, row{std::to_string(x), std::to_string(g.flipY ? img.height - 1 - y : y)};
  const std::string names = channelNames(img.samples.format);
  const std::vector<std::string> channels =
      names.starts_with("Grey") ? std::vector<std::string>{"Grey", "A"} : std::vector<std::string>{"R", "G", "B", "A"};
  const std::vector<SampleText> samples = pixelSamples(img, x, y);
  for (size_t c = 0; c < samples.size() && c < channels.size(); ++c)
    head.push_back(channels[c]), row.push_back(samples[c].dec);
  const Planes& p = img.planes;
  if (p.present()) {
    head.push_back("Y'"), row.push_back(std::to_string(planeSample(p, p.y, x, y)));
    if (!p.monochrome) {
      // Chroma is read at the subsampled position, as the channel view reads it.
      const int64_t cx = x >> p.chromaShiftX, cy = y >> p.chromaShiftY;
      head.push_back("Cb"), row.push_back(std::to_string(planeSample(p, p.cb, cx, cy)));
      head.push_back("Cr"), row.push_back(std::to_string(planeSample(p, p.cr, cx, cy)));
    }
  }
  return line(head) + line(row);
}

// Empty when no region panel is shown.
std::string panelText(const Glimmer& g) { return g.Panel() ? regionPanelTsv(*g.Panel()) : std::string(); }

std::string copiedText(const Glimmer& g) {
  // The first source that gives text wins; later ones are not called.
  for (CopySource source : copySources)
    if (std::string text = source(g); !text.empty()) return text;
  return "";
}

}  // namespace glimm
