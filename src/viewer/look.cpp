#include "viewer/look.h"

#include <algorithm>

#include "base/orientation.h"
#include "color/exposure.h"
#include "color/manage.h"

namespace glimm {

namespace {

// The picture itself, or turned by its EXIF orientation.
void turn(const PicturePtr& pic, bool asked, Look& l) {
  l.image = ImagePtr(pic, &pic->image);
  l.oriented = asked;
  const uint8_t o = pic->image.meta.exifOrientation;
  if (!asked || !validOrientation(o) || o == 1) return;
  Image turned;
  if (Error e = orientedCopy(pic->image, o, {}, turned)) {
    l.oriented = false;
    l.refused[TurnStage] = "not turned: " + e.text();
    return;
  }
  turned.meta = pic->image.meta;
  l.image = std::make_shared<const Image>(std::move(turned));
}

// The decoder made a float raster at exposure 0; other exposures get their own.
void expose(int64_t stops, Look& l) {
  l.raster = l.image;
  l.exposure = 0;
  if (stops == 0) return;
  const Image& img = *l.image;
  Image out;
  if (Error e = allocateImage(out, img.width, img.height)) {
    l.refused[ExposeStage] = "exposure not applied: " + e.text();
    return;
  }
  exposeSamples(img.samples, static_cast<size_t>(img.width * img.height), static_cast<int>(stops), out.pixels.data());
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

}  // namespace

bool exposable(const Image& img) { return img.samples.format.isFloat() && img.samples.stored(); }

bool derivationIsLong(const PicturePtr& pic, const ViewOptions& opts, const std::vector<uint8_t>& display,
                      const Look& p) {
  if (!pic) return false;
  const Image& img = pic->image;  // as turned, but for its shape
  const uint8_t o = img.meta.exifOrientation;
  const bool turnKept = p.picture == pic && p.image && p.asked.oriented == opts.oriented;
  if (!turnKept && opts.oriented && validOrientation(o) && o != 1) return true;
  const bool exposeKept = turnKept && p.raster && p.asked.exposure == opts.exposure;
  if (!exposeKept && exposable(img) && opts.exposure != 0) return true;
  if (!(exposeKept && p.asked.colourManaged == opts.colourManaged) && opts.colourManaged &&
      !(img.meta.colour.empty() && display.empty()))
    return true;
  const std::vector<Channel> cs = channelsOf(img);
  return !(exposeKept && p.asked.channel == opts.channel) && std::find(cs.begin(), cs.end(), opts.channel) != cs.end();
}

Look deriveLook(const PicturePtr& pic, const ViewOptions& opts, const std::vector<uint8_t>& display,
                const Look& previous) {
  Look l;
  if (!pic) return l;
  l.picture = pic;
  l.asked = opts;
  const Look& p = previous;
  // Each stage is taken over while what it was made from is the same.
  if (p.picture == pic && p.image && p.asked.oriented == opts.oriented) {
    l.image = p.image;
    l.oriented = p.oriented;
    l.refused[TurnStage] = p.refused[TurnStage];
  } else {
    turn(pic, opts.oriented, l);
  }
  const int64_t stops = exposable(*l.image) ? std::clamp<int64_t>(opts.exposure, -maxExposure, maxExposure) : 0;
  if (p.image == l.image && p.raster && p.asked.exposure == opts.exposure) {
    l.raster = p.raster;
    l.exposure = p.exposure;
    l.refused[ExposeStage] = p.refused[ExposeStage];
  } else {
    expose(stops, l);
  }
  if (p.raster == l.raster && p.image == l.image && p.asked.colourManaged == opts.colourManaged) {
    l.managed = p.managed;
    l.colourManaged = p.colourManaged;
    l.refused[ManageStage] = p.refused[ManageStage];
  } else {
    manage(opts.colourManaged, display, l);
  }
  if (p.raster == l.raster && p.image == l.image && p.asked.channel == opts.channel) {
    l.grey = p.grey;
    l.channel = p.channel;
    l.refused[GreyStage] = p.refused[GreyStage];
  } else {
    grey(opts.channel, l);
  }
  return l;
}

}  // namespace glimm
