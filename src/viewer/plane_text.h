#pragma once
// The codec's Y'CbCr planes as text for the inspector line: the samples that
// hold a pixel, and what the file says about how to read them.
#include <cstdint>
#include <string>

#include "base/planes.h"

namespace glimm {

// The sample of plane p at (x, y) of that plane.
uint16_t planeSample(const Planes& planes, const Plane& p, int64_t x, int64_t y);

// "Y'CbCr 81 90 240": the luma sample of image pixel (x, y) and the chroma
// samples whose area holds it; "Y 81" for monochrome planes.
std::string planeSamplesText(const Planes& planes, int64_t x, int64_t y);

// The same with dashes for every number: "Y'CbCr - - -".
std::string planeDashesText(const Planes& planes);

// "BT.601", "BT.709", "BT.2020 NCL", ..., "matrix unspecified".
std::string matrixName(YCbCrMatrix m);

// "Y'CbCr 4:2:0 8-bit BT.601 full range chroma centred": subsampling, depth,
// matrix, range and the chroma siting when the file gives one.
std::string planeSignalling(const Planes& planes);

}  // namespace glimm
