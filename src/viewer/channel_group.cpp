/*
 * Builds a standalone image from one channel group of a file and labels it. makeGroupImage
 * allocates a full-size image in the group's format, copies each group channel's plane row by row
 * into its slot of the interleaved samples, converting to float when the types differ, and then
 * derives the 8-bit raster from those samples.
 */
#include "viewer/channel_group.h"

#include <cstring>

#include "color/exposure.h"

namespace glimm {

namespace {

// One stored sample of type `from` as one of type `to` (the same, or float).
void convert(const uint8_t* s, SampleType from, uint8_t* d, SampleType to) {
  if (from == to) {
    // Equal types are copied raw: 2 bytes for half, 4 for the others.
    std::memcpy(d, s, from == SampleType::F16 ? 2 : 4);
    return;
  }
  float v;
  if (from == SampleType::F16) {
    uint16_t h;
    std::memcpy(&h, s, 2);
    v = halfToFloat(h);
  } else {
    uint32_t u;
    std::memcpy(&u, s, 4);
    // A uint is converted by value with no scaling, so 70000 becomes 70000.0f.
    v = static_cast<float>(u);
  }
  std::memcpy(d, &v, 4);
}

}  // namespace

Error makeGroupImage(const Image& img, size_t g, Image& out) {
  const ChannelGroup& group = img.groups[g];
  if (Error e = allocateImage(out, img.width, img.height, true)) return e;
  if (Error e = allocateSamples(out, group.format, true)) return e;
  out.meta = img.meta;
  out.written = Rect{group.x, group.y, group.width, group.height};
  const SampleFormat& f = group.format;
  const size_t bps = f.bytesPerSample(), pixel = f.channels * bps;
  for (size_t c = 0; c < group.channels.size(); ++c) {
    const SampleType t = group.types[c];
    const size_t from = t == SampleType::F16 ? 2 : 4;
    const uint8_t* s = group.planes[c].data();
    for (int64_t y = group.y; y < group.y + group.height; ++y) {
      // With img.width 100, group.x 10, row 5, four float channels (16-byte pixels) and slot 2,
      // the offset is (5 * 100 + 10) * 16 + 2 * 4 = 8168.
      uint8_t* d = out.samples.data.data() +
                   (static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(group.x)) * pixel +
                   group.slots[c] * bps;
      // s never resets between rows, so the plane is read as packed rows of group.width samples.
      for (int64_t x = 0; x < group.width; ++x, s += from, d += pixel) convert(s, t, d, f.type);
    }
  }
  // A uint output gets its raster by high byte; half and float output are exposed at 0.
  if (f.type == SampleType::U32)
    uintRaster(out);
  else
    exposeRaster(out, 0);
  return Error();
}

std::string groupText(const Image& img, size_t g) {
  std::string s = img.groups[g].name;
  // g is zero-based and shown from 1: g = 1 of 4 groups gives "(group 2 of 4)".
  return s.append(" (group ")
      .append(std::to_string(g + 1))
      .append(" of ")
      .append(std::to_string(img.groups.size()))
      .append(")");
}

}  // namespace glimm
