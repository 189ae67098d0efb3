#pragma once
// A file's channels by group, for files that name their channels (OpenEXR):
// its default layer (R, G, B and A, or Y and A), each layer by its prefix
// ("diffuse", "N"), then single channels ("Z"), over every part. The first
// group's samples are the image's own (Image::samples); every other group
// keeps one plane per channel, at the channel's own type, over the pixels
// its part has data for, so a file costs what its data costs. Other files
// have no groups and pay nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "base/pixel_buffer.h"
#include "base/samples.h"

namespace glimm {

struct ChannelGroup {
  std::string name;                   // "RGBA", "diffuse", "N", "Z", "left.diffuse" (a later part's name first)
  std::string label;                  // its channels as the readout names them: "RGBA", "diffuse.RGB", "N.xyz", "Z"
  std::vector<std::string> channels;  // the file's names, in the order shown
  std::vector<SampleType> types;      // each channel's type in the file: F16, F32 or U32
  // Where each channel goes among the samples it shows as (format.channels
  // of them): one channel shows as grey, two as red and green (blue zero),
  // three or four as colour; R, G, B, A and Y, A take their own places.
  std::vector<uint8_t> slots;
  SampleFormat format;
  // Where the group has data, in the image's pixels (its part's data window
  // cut to the image); outside it there is none.
  int64_t x = 0, y = 0, width = 0, height = 0;
  // One plane per channel, width x height samples of its type, rows from top
  // to bottom; none for the first group.
  std::vector<PixelBuffer> planes;

  bool hasData(int64_t px, int64_t py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

}  // namespace glimm
