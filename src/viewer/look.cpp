#include "viewer/look.h"

#include <algorithm>
#include <cmath>

#include "base/orientation.h"
#include "color/exposure.h"
#include "color/manage.h"
#include "viewer/channel_group.h"

namespace glimm {

namespace {

// The picture itself, or the group asked for when its file has it.
void pick(const PicturePtr& pic, int64_t asked, Look& l) {
  l.source = ImagePtr(pic, &pic->image);
  l.group = 0;
  const std::vector<ChannelGroup>& groups = pic->image.groups;
  if (asked <= 0 || static_cast<size_t>(asked) >= groups.size()) return;
  const auto g = static_cast<size_t>(asked);
  Image out;
  if (Error e = makeGroupImage(pic->image, g, out)) {
    l.refused[GroupStage] = "group " + groups[g].name + " not shown: " + e.text();
    return;
  }
  l.source = std::make_shared<const Image>(std::move(out));
  l.group = g;
}

// The group's planes made R'G'B' under another matrix or range.
void convert(MatrixChoice asked, Look& l) {
  l.converted = l.source;
  l.matrix = MatrixChoice::Stated;
  if (asked == MatrixChoice::Stated || !l.source->planes.present()) return;
  Image out;
  if (Error e = convertPlanes(*l.source, asked, out)) {
    l.refused[ConvertStage] = "not shown as " + matrixChoiceText(asked) + ": " + e.text();
    return;
  }
  out.meta = l.source->meta;
  l.converted = std::make_shared<const Image>(std::move(out));
  l.matrix = asked;
}

// The picture as converted, or turned by its EXIF orientation.
void turn(bool asked, Look& l) {
  l.image = l.converted;
  l.oriented = asked;
  const uint8_t o = l.converted->meta.exifOrientation;
  if (!asked || !validOrientation(o) || o == 1) return;
  Image turned;
  if (Error e = orientedCopy(*l.converted, o, {}, turned)) {
    l.oriented = false;
    l.refused[TurnStage] = "not turned: " + e.text();
    return;
  }
  turned.meta = l.converted->meta;
  l.image = std::make_shared<const Image>(std::move(turned));
}

// The decoder made a float raster at exposure 0; other exposures get their own.
void expose(int64_t stops, Look& l) {
  l.raster = l.image;
  l.exposure = 0;
  if (stops == 0) return;
  const Image& img = *l.image;
  // Zeroed where the decoder wrote nothing, as the decoded raster is.
  Image out;
  if (Error e = allocateImage(out, img.width, img.height, true)) {
    l.refused[ExposeStage] = "exposure not applied: " + e.text();
    return;
  }
  out.written = img.written;
  exposeSamples(img, static_cast<int>(stops), out.pixels.data());
  l.raster = std::make_shared<const Image>(std::move(out));
  l.exposure = stops;
}

void manage(bool asked, const std::vector<uint8_t>& display, Look& l) {
  l.managed = nullptr;
  l.colourManaged = asked;
  // A file that says nothing is sRGB already: with no display profile there
  // is nothing to convert, and frames stay exactly the raster.
  const ColourDescription& c = l.image->meta.colour;
  if (!asked || (c.empty() && display.empty())) return;
  Image out;
  if (Error e = manageColour(*l.raster, c, display, out)) {
    l.colourManaged = false;
    l.refused[ManageStage] = "not colour managed: " + e.text();
    return;
  }
  l.managed = std::make_shared<const Image>(std::move(out));
}

void grey(Channel asked, Look& l) {
  l.grey = nullptr;
  l.channel = Channel::Colour;
  const std::vector<Channel> cs = channelsOf(*l.image);
  if (std::find(cs.begin(), cs.end(), asked) == cs.end()) return;  // the image lacks it: colour
  Image out;
  if (Error e = makeChannelImage(*l.raster, l.image->planes, asked, out)) {
    l.refused[GreyStage] = "channel " + channelName(asked) + " not shown: " + e.text();
    return;
  }
  l.grey = std::make_shared<const Image>(std::move(out));
  l.channel = asked;
}

// The region a map's range is taken over: the one marked, for the maps that
// take the range from the values.
std::optional<Rect> rangeRegion(FalseColour asked, const std::optional<Rect>& region) {
  return asked == FalseColour::Perceptual || asked == FalseColour::Diverging ? region : std::nullopt;
}

void colour(FalseColour asked, const std::optional<Rect>& region, Look& l) {
  l.coloured = nullptr;
  l.falseColour = FalseColour::Off;
  l.range = {};
  l.regionRange = false;
  if (asked == FalseColour::Off || !hasOneChannel(*l.image, l.channel)) return;
  const std::optional<Rect> within = rangeRegion(asked, region);
  // The exposure's window for a float image; the image's range otherwise.
  const bool window = asked == FalseColour::Exposure && exposable(*l.image);
  if (asked == FalseColour::Exposure && !window) asked = FalseColour::Perceptual;
  const ValueRange exposed{0, std::ldexp(1.0, static_cast<int>(-l.exposure))};
  // A region marked on an image of another shape does not apply.
  const bool inside = within && !within->empty() && within->clippedTo(l.image->width, l.image->height) == *within;
  Image out;
  if (Error e = falseColourImage(*l.image, l.channel, asked, out, l.range, window ? &exposed : nullptr,
                                 inside ? &*within : nullptr)) {
    l.refused[FalseColourStage] = "false colour not shown: " + e.text();
    return;
  }
  l.coloured = std::make_shared<const Image>(std::move(out));
  l.falseColour = asked;
  l.regionRange = inside;
}

// Which stages of the previous look still hold for pic and opts: each holds
// while what it is made from (the stages before it and its own option) is
// unchanged.
std::array<bool, kLookStages> kept(const PicturePtr& pic, const ViewOptions& opts, const std::optional<Rect>& region,
                                   const Look& p) {
  std::array<bool, kLookStages> k{};
  k[GroupStage] = p.picture == pic && p.source && p.asked.group == opts.group;
  k[ConvertStage] = k[GroupStage] && p.asked.matrix == opts.matrix;
  k[TurnStage] = k[ConvertStage] && p.asked.oriented == opts.oriented;
  k[ExposeStage] = k[TurnStage] && p.asked.exposure == opts.exposure;
  k[ManageStage] = k[ExposeStage] && p.asked.colourManaged == opts.colourManaged;
  k[GreyStage] = k[ExposeStage] && p.asked.channel == opts.channel;
  k[FalseColourStage] =
      k[GreyStage] && p.asked.falseColour == opts.falseColour && p.askedRegion == rangeRegion(opts.falseColour, region);
  return k;
}

}  // namespace

bool exposable(const Image& img) { return img.samples.format.isFloat() && img.samples.stored(); }

bool derivationIsLong(const PicturePtr& pic, const ViewOptions& opts, const std::vector<uint8_t>& display,
                      const Look& p, const std::optional<Rect>& region) {
  if (!pic) return false;
  const Image& img = pic->image;  // as turned, but for its shape
  const uint8_t o = img.meta.exifOrientation;
  const std::array<bool, kLookStages> k = kept(pic, opts, region, p);
  const std::vector<Channel> cs = channelsOf(img);
  const bool oneChannel = std::find(cs.begin(), cs.end(), opts.channel) != cs.end();
  return (!k[GroupStage] && opts.group > 0 && static_cast<size_t>(opts.group) < img.groups.size()) ||
         (!k[ConvertStage] && opts.matrix != MatrixChoice::Stated && img.planes.present()) ||
         (!k[TurnStage] && opts.oriented && validOrientation(o) && o != 1) ||
         (!k[ExposeStage] && exposable(img) && opts.exposure != 0) ||
         (!k[ManageStage] && opts.colourManaged && !(img.meta.colour.empty() && display.empty())) ||
         (!k[GreyStage] && oneChannel) ||
         (!k[FalseColourStage] && opts.falseColour != FalseColour::Off && hasOneChannel(img, opts.channel));
}

Look deriveLook(const PicturePtr& pic, const ViewOptions& opts, const std::vector<uint8_t>& display, const Look& p,
                const std::optional<Rect>& region) {
  Look l;
  if (!pic) return l;
  l.picture = pic;
  l.asked = opts;
  l.askedRegion = rangeRegion(opts.falseColour, region);
  const std::array<bool, kLookStages> k = kept(pic, opts, region, p);
  for (size_t s = 0; s < k.size(); ++s)
    if (k[s]) l.refused[s] = p.refused[s];
  if (k[GroupStage]) {
    l.source = p.source;
    l.group = p.group;
  } else {
    pick(pic, opts.group, l);
  }
  if (k[ConvertStage]) {
    l.converted = p.converted;
    l.matrix = p.matrix;
  } else {
    convert(opts.matrix, l);
  }
  if (k[TurnStage]) {
    l.image = p.image;
    l.oriented = p.oriented;
  } else {
    turn(opts.oriented, l);
  }
  if (k[ExposeStage]) {
    l.raster = p.raster;
    l.exposure = p.exposure;
  } else {
    expose(exposable(*l.image) ? std::clamp<int64_t>(opts.exposure, -maxExposure, maxExposure) : 0, l);
  }
  if (k[ManageStage]) {
    l.managed = p.managed;
    l.colourManaged = p.colourManaged;
  } else {
    manage(opts.colourManaged, display, l);
  }
  if (k[GreyStage]) {
    l.grey = p.grey;
    l.channel = p.channel;
  } else {
    grey(opts.channel, l);
  }
  if (k[FalseColourStage]) {
    l.coloured = p.coloured;
    l.falseColour = p.falseColour;
    l.range = p.range;
    l.regionRange = p.regionRange;
  } else {
    colour(opts.falseColour, region, l);
  }
  return l;
}

}  // namespace glimm
