#pragma once
// The eight orientations an image can be shown in (numbered as EXIF numbers
// them: 1 as stored, 6 turned a quarter clockwise, ...) and the one place an
// Image is cropped, turned or mirrored: its raster, its samples and its planes
// together, so they always describe the same pixels.
#include <cstdint>

#include "base/error.h"
#include "base/image.h"

namespace glimm {

// Orientation numbers 1 to 8: what to do to the stored pixels to show them
// upright. 1 nothing, 2 mirror left-right, 3 turn half, 4 mirror top-bottom,
// 5 transpose, 6 turn a quarter clockwise, 7 transverse, 8 turn a quarter
// anticlockwise.
bool validOrientation(uint8_t o);
// `first` then `then`, as one orientation.
uint8_t composeOrientations(uint8_t first, uint8_t then);
// What undoes o.
uint8_t inverseOrientation(uint8_t o);
// Whether o exchanges width and height.
inline bool swapsSides(uint8_t o) { return o >= 5 && o <= 8; }

// A part of an image: x, y, width, height in stored pixels.
struct CropRect {
  int64_t x = 0, y = 0, width = 0, height = 0;
};

// Replaces img by its part `crop` (the whole image when crop is empty) shown
// in orientation o, with its samples and planes treated alike. The new
// buffers are allocated within the budget before the old ones are freed;
// on an error img is unchanged. Plane crops start on a chroma sample (x and
// y even where that axis is subsampled), and a quarter turn exchanges the
// chroma subsampling of the two axes; the siting stays as the file states it.
Error reorientImage(Image& img, uint8_t o, CropRect crop = {});

// The same part and orientation as a new image `out` (without img's
// metadata), img untouched: for doing the work where img may still be read.
Error orientedCopy(const Image& img, uint8_t o, CropRect crop, Image& out);

}  // namespace glimm
