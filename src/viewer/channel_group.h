#pragma once
// One of a file's channel groups (base/channel_groups.h) as a picture of its
// own, for the view to show in place of the image's first group.
#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/image.h"

namespace glimm {

// out becomes img's size with the samples of group g (not the first): its
// channels at their slots, of one type (half or uint when all of them are,
// otherwise float), zero outside the group's area, which is out.written; and
// its 8-bit raster as the decoder makes one (floats at exposure 0, uints by
// their high byte). img's metadata goes with it. Refused as allocateImage
// refuses.
Error makeGroupImage(const Image& img, size_t g, Image& out);

// "diffuse (group 2 of 4)": which group of how many.
std::string groupText(const Image& img, size_t g);

}  // namespace glimm
