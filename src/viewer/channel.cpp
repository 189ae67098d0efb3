/*
 * Names channels, lists the channels an image offers, and renders one channel as an opaque grey
 * RGBA image. channelsOf decides from the codec planes and the sample format; makeChannelImage
 * allocates the output at the raster's size, then either reads plane samples through planeSample
 * or copies one byte of each raster pixel into R, G and B.
 */
#include "viewer/channel.h"

#include <algorithm>

#include "viewer/plane_text.h"

namespace glimm {

std::string channelName(Channel c) {
  switch (c) {
    case Channel::R: return "R";
    case Channel::G: return "G";
    case Channel::B: return "B";
    case Channel::A: return "A";
    case Channel::Y: return "Y";
    case Channel::Cb: return "Cb";
    case Channel::Cr: return "Cr";
    case Channel::Colour: break;
  }
  // Reached for Colour and for any value outside the named enumerators.
  return "";
}

std::vector<Channel> channelsOf(const Image& img) {
  // Assigned whole: GCC 12 warns falsely (-Warray-bounds) on inserting a list.
  std::vector<Channel> cs;
  const SampleFormat& f = img.samples.format;
  // Planes take precedence: an image with codec planes gets Y'CbCr even when its samples have
  // three or more channels, and a grey image without planes gets no entries here.
  if (img.planes.present()) {
    cs = img.planes.monochrome ? std::vector<Channel>{Channel::Y}
                               : std::vector<Channel>{Channel::Y, Channel::Cb, Channel::Cr};
  } else if (f.channels >= 3) {
    cs = {Channel::R, Channel::G, Channel::B};
  }
  // Alpha always comes last, so a grey image with alpha yields only {A}.
  if (f.hasAlpha()) cs.push_back(Channel::A);
  return cs;
}

namespace {

// Fills out's rows with the grey of a plane's samples, each chroma sample
// over the 2^shift x 2^shift pixels it covers.
void planeToGrey(const Planes& planes, const Plane& p, int shiftX, int shiftY, Image& out) {
  // A 10-bit plane gives down = 2, so 1023 >> 2 = 255; the min clamps anything still above 255.
  const int down = planes.bits > 8 ? planes.bits - 8 : 0;
  for (int64_t y = 0; y < out.height; ++y) {
    uint8_t* row = out.row(y);
    // With a shift of 1, pixels 0 and 1 read chroma sample 0, and pixels 2 and 3 read sample 1.
    const int64_t py = y >> shiftY;
    for (int64_t x = 0; x < out.width; ++x) {
      const auto v = static_cast<uint8_t>(std::min<int>(planeSample(planes, p, x >> shiftX, py) >> down, 255));
      row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = v;
      row[x * 4 + 3] = 255;
    }
  }
}

}  // namespace

Error makeChannelImage(const Image& raster, const Planes& planes, Channel c, Image& out) {
  // Allocation comes before the channel is chosen, so a refused size returns before anything is
  // written.
  if (Error e = allocateImage(out, raster.width, raster.height)) return e;
  const Planes& p = planes;
  switch (c) {
    case Channel::Y: planeToGrey(p, p.y, 0, 0, out); return Error();
    case Channel::Cb: planeToGrey(p, p.cb, p.chromaShiftX, p.chromaShiftY, out); return Error();
    case Channel::Cr: planeToGrey(p, p.cr, p.chromaShiftX, p.chromaShiftY, out); return Error();
    default: break;
  }
  // The byte within the RGBA raster pixel; anything other than R, G or B reads byte 3, the alpha.
  const int k = c == Channel::R ? 0 : c == Channel::G ? 1 : c == Channel::B ? 2 : 3;
  for (int64_t y = 0; y < raster.height; ++y) {
    const uint8_t* in = raster.row(y);
    uint8_t* row = out.row(y);
    for (int64_t x = 0; x < raster.width; ++x) {
      // Alpha is forced to 255, so even the A channel's grey is shown opaque.
      row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = in[x * 4 + k];
      row[x * 4 + 3] = 255;
    }
  }
  return Error();
}

}  // namespace glimm
