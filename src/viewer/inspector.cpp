#include "viewer/inspector.h"

#include <cmath>

#include "color/manage.h"
#include "viewer/channel_group.h"
#include "viewer/compare.h"
#include "viewer/difference.h"
#include "viewer/frame_table.h"
#include "viewer/glimmer.h"
#include "viewer/metrics.h"
#include "viewer/plane_text.h"
#include "viewer/sample_text.h"

namespace glimm {

namespace {

// The channels shown as the readout names them, and how many: the channel
// group's, for files that have groups.
std::string labelOf(const Look& l, size_t& count) {
  const SampleFormat& f = l.image->samples.format;
  const std::vector<ChannelGroup>& groups = l.picture->image.groups;
  count = f.channels;
  if (groups.empty()) return channelNames(f);
  count = groups[l.group].channels.size();
  return groups[l.group].label;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal put in
// front of a temporary string.
// `playing`, while playback runs, stands in for the frame's delay.
std::string imagePart(const Look& l, const std::string& playing) {
  const Image& img = *l.image;
  const PictureInfo& info = l.picture->info;
  const SampleFormat& f = img.samples.format;
  std::string s;
  if (!info.format.empty()) s.append(info.format).append(" ");
  s.append(std::to_string(img.width)).append("x").append(std::to_string(img.height)).append(" ");
  size_t count = 0;
  s.append(labelOf(l, count)).append(" ").append(std::to_string(f.bits)).append("-bit ");
  s.append(f.isFloat() ? "float" : "integer");
  if (l.exposure != 0) s.append(" exposure ").append(l.exposure > 0 ? "+" : "").append(std::to_string(l.exposure));
  if (img.planes.present()) s.append(", ").append(planeSignalling(img.planes));
  if (l.picture->image.groups.size() > 1) s.append(", ").append(groupText(l.picture->image, l.group));
  if (l.matrix != MatrixChoice::Stated) s.append(", shown as ").append(matrixChoiceText(l.matrix));
  if (l.channel != Channel::Colour) s.append(", channel ").append(channelName(l.channel));
  if (l.falseColour != FalseColour::Off) s.append(", ").append(falseColourText(l.falseColour, l.range, l.regionRange));
  if (info.frameCount > 1 || info.frameIndex > 0) {
    s.append(", frame ").append(std::to_string(info.frameIndex + 1));
    if (info.frameCount > 0) s.append(" of ").append(std::to_string(info.frameCount));
    if (!playing.empty())
      s.append(", ").append(playing);
    else if (info.frameDelayMs > 0)
      s.append(", ").append(std::to_string(info.frameDelayMs)).append(" ms");
  }
  const std::string colour = colourText(img.meta.colour);
  if (!colour.empty()) s.append(", ").append(colour);
  if (l.colourManaged) s.append(", colour managed");
  if (!l.refused[ManageStage].empty()) s.append(", ").append(l.refused[ManageStage]);
  if (uint8_t o = img.meta.exifOrientation) s.append(", ").append(orientationText(o, l.oriented));
  // The other modes asked for that could not be shown, and why.
  for (LookStage stage : {GroupStage, ConvertStage, TurnStage, ExposeStage, GreyStage, FalseColourStage})
    if (!l.refused[stage].empty()) s.append(", ").append(l.refused[stage]);
  if (!img.meta.damage.empty()) s.append(", damaged: ").append(img.meta.damage.text());
  return s;
}

// " 0A 34 FF (10 52 255)": pixel (x, y)'s first `count` samples, hex and
// decimal for integers, floats as they read back; dashes when no pixel is
// named.
std::string samplesText(const Image& img, bool named, int64_t x, int64_t y, size_t count) {
  const SampleFormat& f = img.samples.format;
  std::string values, dec;
  auto add = [&](const std::string& shown, const std::string& decimal) {
    values.append(" ").append(shown);
    if (!dec.empty()) dec.append(" ");
    dec.append(decimal);
  };
  if (named) {
    const std::vector<SampleText> ts = pixelSamples(img, x, y);
    for (size_t c = 0; c < count && c < ts.size(); ++c) add(f.isFloat() ? ts[c].dec : ts[c].hex, ts[c].dec);
  } else {
    const size_t hexDigits = f.type == SampleType::U8 ? 2 : f.type == SampleType::U32 ? 8 : 4;
    for (size_t c = 0; c < count; ++c) add(std::string(f.isFloat() ? 1 : hexDigits, '-'), "-");
  }
  if (!f.isFloat()) values.append(" (").append(dec).append(")");
  return values;
}

// " +2", " 0", " -1", " +0.125": one difference as the readout gives it.
std::string signedText(double d, bool isFloat) {
  std::string s = d > 0 ? " +" : " ";
  if (isFloat || d != std::floor(d) || std::fabs(d) > 1e15) return s.append(floatText(static_cast<float>(d)));
  return s.append(std::to_string(static_cast<int64_t>(d)));
}

// " +2 0 -1": the compared channels' differences at pixel (x, y), image minus
// reference, in the wider format's units; then, when both have alike
// planes, ", Y'CbCr +1 0 -2" of the samples that hold the pixel.
std::string differenceText(const Image& cur, const Image& ref, bool named, int64_t x, int64_t y) {
  const ComparePlan p = planComparison(cur, ref);
  const ChannelList cs = comparedChannels(p);
  std::string s;
  if (!named) {
    for (int i = 0; i < cs.count; ++i) s.append(" -");
    return s;
  }
  double a[4], b[4];
  compareRow(cur, p, y, x, 1, a);
  compareRow(ref, p, y, x, 1, b);
  for (int i = 0; i < cs.count; ++i)
    s.append(signedText(sampleDifference(a[cs.index[i]], b[cs.index[i]]), p.format.isFloat()));
  if (alikePlanes(cur.planes, ref.planes)) {
    const Planes& pa = cur.planes;
    const Planes& pb = ref.planes;
    auto at = [&](const Plane& qa, const Plane& qb, int sx, int sy) {
      return signedText(
          static_cast<double>(planeSample(pa, qa, x >> sx, y >> sy)) - planeSample(pb, qb, x >> sx, y >> sy), false);
    };
    s.append(", Y'CbCr").append(at(pa.y, pb.y, 0, 0));
    if (!pa.monochrome)
      s.append(at(pa.cb, pb.cb, pa.chromaShiftX, pa.chromaShiftY))
          .append(at(pa.cr, pb.cr, pa.chromaShiftX, pa.chromaShiftY));
  }
  return s;
}

// What the image part adds about the pair: a reference shorter than the
// stream it is stepped with, and the per-frame table's progress.
std::string pairText(const Glimmer& g) {
  std::string s;
  const PicturePtr& ref = g.Reference();
  if (ref && ref->info.frameCount > 1 && ref->info.frameIndex == ref->info.frameCount - 1 &&
      g.picture()->info.frameIndex > ref->info.frameIndex)
    s.append(" | reference has only ")
        .append(std::to_string(ref->info.frameCount))
        .append(" frames: its last is compared");
  if (g.StripShown()) s.append(" | ").append(tableProgressText(*g.Table()));
  return s;
}

}  // namespace

std::string orientationText(uint8_t o, bool applied) {
  std::string s = "EXIF orientation " + std::to_string(o);
  if (applied) return s.append(": applied, up is at the top");
  // Where the picture's top lies in the stored pixels, which are on screen.
  static constexpr const char* up[9] = {"top", "top", "top", "bottom", "bottom", "left", "left", "right", "right"};
  s.append(": shown as stored, up is at the ").append(up[o <= 8 ? o : 0]);
  if (o == 2 || o == 4 || o == 5 || o == 7) s.append(", mirrored");
  return s;
}

std::optional<InspectorLine> inspectorLine(const Glimmer& g) {
  // The values are read from the image on screen, at the pointer's pixel.
  const Look& shown = g.shownLook();
  if (!shown.image) return std::nullopt;
  const Image& img = *shown.image;
  const double zoom = zoomLevels[static_cast<size_t>(g.zoomIdx)];
  const bool named = zoom >= 1 && g.mouseInImg;
  const int64_t x = g.mouseImgX, y = g.mouseImgY;
  if (named && (x < 0 || x >= img.width || y < 0 || y >= img.height)) return std::nullopt;
  const SampleFormat& f = img.samples.format;
  size_t count = 0;
  std::string values = depthLabel(f);
  values.append(" ").append(labelOf(shown, count));
  // A file's group has no values outside its part's data window.
  const std::vector<ChannelGroup>& groups = shown.picture->image.groups;
  if (named && !groups.empty() && !groups[shown.group].hasData(x, y))
    values.append(" no data");
  else
    values.append(samplesText(img, named, x, y, count));
  const Planes& planes = img.planes;
  if (planes.present()) values.append(" ").append(named ? planeSamplesText(planes, x, y) : planeDashesText(planes));
  if (g.Difference() != DiffMode::Off) {
    const Image& cur = *g.look().image;
    const Image& ref = *g.referenceLook().image;
    const bool inRef = named && x < ref.width && y < ref.height;
    size_t refCount = 0;
    labelOf(g.referenceLook(), refCount);
    values.append(" | reference").append(samplesText(ref, inRef, x, y, refCount));
    values.append(" | difference").append(differenceText(cur, ref, inRef, x, y));
    std::string image = g.Difference() == DiffMode::Signed ? "signed difference x" : "difference x";
    image.append(std::to_string(int64_t{1} << g.Options().diffGain));
    if (g.Difference() == DiffMode::Signed && g.Options().falseColour == FalseColour::Diverging) {
      const double m = signedRange(cur, ref, g.look().channel, g.Options().diffGain);
      image.append(", ").append(falseColourText(FalseColour::Diverging, {-m, m}));
    }
    std::string line;
    if (const std::optional<Metrics>& metrics = g.PairMetrics()) {
      // The largest difference's row counted as the status line counts it.
      Metrics m = *metrics;
      if (g.flipY && m.maxY >= 0) m.maxY = g.imgH - 1 - m.maxY;
      line = metricsText(m);
    }
    image.append(pairText(g));
    if (!g.Playing().empty()) image.append(", ").append(g.Playing());
    if (!g.Note().empty()) image.append(" | ").append(g.Note());
    return InspectorLine{values, image, line};
  }
  std::string image;
  if (g.Flipped()) image = "reference: ";
  image.append(imagePart(shown, g.Flipped() ? std::string() : g.Playing()));
  if (g.Reference() && !g.Flipped()) image.append(" | reference kept");
  if (g.Reference()) image.append(pairText(g));
  if (!g.Note().empty()) image.append(" | ").append(g.Note());
  return InspectorLine{values, image, {}};
}

}  // namespace glimm
