#pragma once
// The image items of a HEIF or AVIF file (ISO-BMFF `meta` box), read before
// the library decodes anything, so that the size checked against the memory
// budget is the size the library will really make, not what one box claims.
#include <cstddef>
#include <cstdint>

#include "base/error.h"

namespace glimm {

// What decoding the primary image will make, once its boxes are found to
// agree. Sizes are before rotation and cropping.
struct PrimaryImage {
  int64_t width = 0, height = 0;  // the primary item's ispe, which its grid or overlay canvas equals
  int64_t tiles = 1;              // the coded images pasted into it (1 unless a grid or overlay)
  int64_t tileWidth = 0, tileHeight = 0;
  bool alpha = false;   // an auxiliary image goes with it (alpha or depth), no larger
  bool tracks = false;  // the file holds tracks too (an image sequence), which AVIF decodes instead
};

// Reads the primary item of `data` and checks, without decoding: a derived
// image (grid, overlay) has a canvas equal to its ispe and made of distinct
// coded items that hold distinct bytes (a tile referenced twice, or two tiles
// sharing one extent, let a tiny file make a huge image; an auxiliary
// image's tiles may share an identical extent, as libavif writes opaque
// alpha tiles, since it is no larger than the primary); a grid's tiles all
// have one ispe and cover its canvas as a grid must; the same for the
// auxiliary images of the primary item. Errors name the box that disagrees;
// `tracks` is set even when there is no primary item.
Error readPrimaryImage(const uint8_t* data, size_t size, PrimaryImage& out);

}  // namespace glimm
