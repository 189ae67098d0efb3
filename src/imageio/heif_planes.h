#pragma once
// The primary image's Y'CbCr planes of a HEIF file, from libde265 fed the
// image item's own HEVC bitstream. libheif 1.15 makes its Y'CbCr output
// through RGB and back, which clips; so this context decodes HEVC with a
// decoder of ours that does exactly what libheif's own libde265 decoder
// does (the picture libheif turns into RGB is the same) and keeps a copy of
// the first picture's planes, before any conversion.
#include <libheif/heif.h>

#include "base/image.h"

namespace glimm {

// Has ctx decode HEVC with our decoder, which gives `out` (after
// allocateImage) the planes of the first picture it decodes while this
// object lives: the top-left out.width x out.height of the picture libde265
// gives (within its conformance window), none when it is smaller.
class HevcPlaneTap {
 public:
  HevcPlaneTap(heif_context* ctx, Image& out);
  ~HevcPlaneTap();
  HevcPlaneTap(const HevcPlaneTap&) = delete;
  HevcPlaneTap& operator=(const HevcPlaneTap&) = delete;
};

}  // namespace glimm
