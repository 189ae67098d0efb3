/*
 * Computes the figures of a region and presents them two ways. panelFigures gathers per-channel
 * statistics for the image. With a reference it adds the reference's, the difference's and the
 * pair's metrics, taken over the whole images or over cropped copies of the region. layout turns
 * the figures into a top-to-bottom list of text lines and histogram items. panelSize and drawPanel
 * both walk that list, so the size reported matches what is drawn. regionPanelTsv writes the same
 * figures with exact numbers instead of six digits.
 */
#include "viewer/panel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "viewer/font.h"
#include "viewer/overlay.h"

namespace glimm {

namespace {

// The region's pixels and samples (not the planes, whose chroma need not
// start on the region's edge), for the pair's metrics; none when the copy
// does not fit the memory budget.
std::optional<Image> cropped(const Image& img, const Rect& r) {
  Image out;
  // A truthy result from either allocation means no copy, so the caller computes no metrics for
  // the region.
  if (allocateImage(out, r.width, r.height)) return std::nullopt;
  out.samples.format = img.samples.format;
  if (img.samples.stored() && allocateSamples(out, img.samples.format)) return std::nullopt;
  // Bytes per pixel of the separate samples; 0 when none are stored, which skips the second copy.
  const size_t px = img.samples.stored() ? img.samples.format.bytesPerSample() * img.samples.format.channels : 0;
  for (int64_t y = 0; y < r.height; ++y) {
    // Source rows are indexed by the full image's width, destination rows by the region's.
    std::memcpy(out.row(y), img.row(r.y + y) + r.x * 4, static_cast<size_t>(r.width) * 4);
    if (px)
      std::memcpy(out.samples.data.data() + static_cast<size_t>(y * r.width) * px,
                  img.samples.data.data() + static_cast<size_t>((r.y + y) * img.width + r.x) * px,
                  static_cast<size_t>(r.width) * px);
  }
  return out;
}

// Shortest text that reads back as the same double.
std::string exact(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[32];
  // std::to_chars without a precision writes the shortest round-tripping form, which fits in 32
  // bytes; the text is not terminated, so the string is cut at the returned end.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Six significant digits, for the panel.
std::string brief(double v) {
  // NaN prints as a dash here, while exact writes "nan" for the tab-separated text.
  if (std::isnan(v)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// The parts one after the other (appended: GCC 12 warns falsely on long
// chains of +).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

constexpr int64_t kPad = 6;      // inside the panel's edge
constexpr int64_t kBarsH = 24;   // a histogram's height
constexpr int64_t kBarsW = 256;  // and width
constexpr uint8_t kInk = 230;    // text
constexpr uint8_t kPanel[3] = {16, 16, 16};
constexpr uint8_t kBarsBg[3] = {52, 52, 52};

// One item of the panel, top to bottom: a line of text or a histogram.
struct Item {
  std::string text;
  const ChannelStats* bars = nullptr;
};

// log only changes the bins line's wording; panelSize passes false, whose ", linear counts" is the
// longer text, so the measured width is never too small.
std::vector<Item> layout(const PanelFigures& f, bool log) {
  std::vector<Item> items;
  const Rect& r = f.region;
  items.push_back(
      {joined({f.marked ? "region " : "whole image ", std::to_string(r.width), "x", std::to_string(r.height), " at ",
               std::to_string(r.x), ",", std::to_string(r.y), " (from the top left)"})});
  for (const PanelSet& set : f.sets) {
    // Set titles appear only when there is more than one set, that is, with a reference.
    if (f.sets.size() > 1) items.push_back({joined({set.title, ":"})});
    for (const ChannelStats& c : set.channels) {
      std::string name = c.name;
      // Pads or cuts the name to five columns so the figures line up.
      name.resize(5, ' ');
      items.push_back({joined({name, "count ", std::to_string(c.count), "  min ", brief(c.min), "  max ", brief(c.max),
                               "  mean ", brief(c.mean), "  sd ", brief(c.sd), "  median ", brief(c.median)})});
      if (c.isFloat) {
        items.push_back({joined({"     <=0: ", std::to_string(c.low), "  >=1: ", std::to_string(c.high), "  NaN ",
                                 std::to_string(c.nan), "  +Inf ", std::to_string(c.posInf), "  -Inf ",
                                 std::to_string(c.negInf)})});
      } else {
        items.push_back(
            {joined({"     at lowest: ", std::to_string(c.low), "  at highest: ", std::to_string(c.high)})});
      }
      // Empty text with a stats pointer marks a histogram; the pointer refers into f, so items
      // must not outlive f.
      items.push_back({"", &c});
      const Histogram& h = c.histogram;
      items.push_back({joined({"     ", std::to_string(h.counts.size()), " bins from ", brief(h.from), " to ",
                               brief(h.to), log ? ", log counts" : ", linear counts"})});
    }
  }
  if (f.metrics) {
    // The metrics' line, wrapped at its commas.
    const std::string line = metricsText(*f.metrics);
    size_t at = 0;
    // Each piece keeps its ", ": "a, b, c" becomes "a, ", "b, " and "c".
    while (at < line.size()) {
      size_t cut = line.find(", ", at);
      cut = cut == std::string::npos ? line.size() : cut + 2;
      items.push_back({line.substr(at, cut - at)});
      at = cut;
    }
  }
  return items;
}

// A histogram takes one pixel above and below its bars; drawPanel draws them at y+1.
int64_t itemHeight(const Item& it) { return it.bars ? kBarsH + 2 : font::lineHeight; }

void fill(Image& out, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const uint8_t* rgb) {
  x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
  // Clipped to the frame, so the panel may be cut at its edges.
  x1 = std::min(x1, out.width), y1 = std::min(y1, out.height);
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) {
      uint8_t* p = out.row(y) + x * 4;
      p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
    }
}

const uint8_t* barColour(const std::string& name) {
  static constexpr uint8_t red[3] = {235, 90, 90}, green[3] = {90, 210, 90}, blue[3] = {110, 150, 255},
                           grey[3] = {215, 215, 215};
  if (name == "R") return red;
  if (name == "G") return green;
  if (name == "B") return blue;
  return grey;
}

void drawBars(const ChannelStats& c, bool log, int64_t left, int64_t top, Image& out) {
  fill(out, left, top, left + kBarsW, top + kBarsH, kBarsBg);
  const std::vector<uint64_t>& n = c.histogram.counts;
  if (n.empty()) return;
  const uint64_t most = *std::max_element(n.begin(), n.end());
  if (most == 0) return;
  // Whole-pixel bar width: 256 bins give 1 pixel each, and 100 bins give 2, covering 200 of the
  // 256.
  const int64_t w = std::max<int64_t>(kBarsW / static_cast<int64_t>(n.size()), 1);
  for (size_t i = 0; i < n.size(); ++i) {
    if (!n[i]) continue;
    // With most=1000, a count of 10 is log(11)/log(1001) = 0.35, giving 8 pixels; linear gives
    // 0.01*24, which rounds to 0 and is lifted to 1.
    const double share = log ? std::log1p(static_cast<double>(n[i])) / std::log1p(static_cast<double>(most))
                             : static_cast<double>(n[i]) / static_cast<double>(most);
    // Any count shows at least one pixel.
    const auto h = std::max<int64_t>(static_cast<int64_t>(std::lround(share * kBarsH)), 1);
    const int64_t x = left + static_cast<int64_t>(i) * w;
    fill(out, x, top + kBarsH - h, x + w, top + kBarsH, barColour(c.name));
  }
}

}  // namespace

PanelFigures panelFigures(const Image& img, const Image* ref, const std::optional<Rect>& region, Channel shown,
                          bool bt709) {
  PanelFigures f;
  f.marked = region.has_value();
  // A marked region is clipped to the image; with none, the whole image is covered.
  f.region = region ? region->clippedTo(img.width, img.height) : Rect{0, 0, img.width, img.height};
  f.sets.push_back({"image", regionStats(img, f.region, shown)});
  if (!ref) return f;
  f.sets.push_back({"reference", regionStats(*ref, f.region, shown)});
  f.sets.push_back({"difference", differenceStats(img, *ref, f.region)});
  // Whole images are compared as they are; a region is also clipped to the reference, and both are
  // cropped to that common rectangle.
  if (!f.marked) {
    f.metrics = compareImages(img, *ref, bt709);
  } else {
    const Rect common = f.region.clippedTo(ref->width, ref->height);
    // A region wholly outside the reference gets no metrics.
    if (common.empty()) return f;
    std::optional<Image> a = cropped(img, common), b = cropped(*ref, common);
    if (a && b) f.metrics = compareImages(*a, *b, bt709);
  }
  return f;
}

std::string regionPanelTsv(const PanelFigures& f) {
  std::string out =
      "of\tchannel\tcount\tmin\tmax\tmean\tsd\tmedian\tlow\thigh\tNaN\t+Inf\t-Inf\tbins from\tbins to\tcounts per "
      "bin\n";
  for (const PanelSet& set : f.sets)
    for (const ChannelStats& c : set.channels) {
      out += joined({set.title, "\t", c.name, "\t", std::to_string(c.count)});
      // Exact values so that the text reads back to the same doubles; rows vary in length with
      // their bin counts.
      for (double v : {c.min, c.max, c.mean, c.sd, c.median}) out += joined({"\t", exact(v)});
      for (uint64_t n : {c.low, c.high, c.nan, c.posInf, c.negInf}) out += joined({"\t", std::to_string(n)});
      out += joined({"\t", exact(c.histogram.from), "\t", exact(c.histogram.to)});
      for (uint64_t n : c.histogram.counts) out += joined({"\t", std::to_string(n)});
      out += "\n";
    }
  if (f.metrics) out += joined({"metrics\t", metricsText(*f.metrics), "\n"});
  return out;
}

PanelSize panelSize(const PanelFigures& f) {
  PanelSize s{kBarsW, 0};
  for (const Item& it : layout(f, false)) {
    // At least a histogram's width; lines are measured as full advances.
    s.width = std::max(s.width, static_cast<int64_t>(it.text.size()) * font::advance);
    s.height += itemHeight(it);
  }
  return {s.width + 2 * kPad, s.height + 2 * kPad};
}

void drawPanel(const PanelFigures& f, bool log, Image& out) {
  const PanelSize size = panelSize(f);
  fill(out, 0, 0, size.width, size.height, kPanel);
  int64_t y = kPad;
  for (const Item& it : layout(f, log)) {
    // Items below the frame's bottom are not drawn.
    if (y >= out.height) break;
    if (it.bars) {
      drawBars(*it.bars, log, kPad, y + 1, out);
    } else {
      writeLines({it.text}, kPad, y, 1, kInk, out);
    }
    y += itemHeight(it);
  }
}

}  // namespace glimm
