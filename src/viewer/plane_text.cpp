/*
 * Reads the codec's Y'CbCr planes and writes them as text. planeSample is the one reader, used
 * here and by the value overlay. Chroma is reached by shifting image coordinates right by the
 * planes' subsampling shifts, and planeSignalling names the subsampling, depth, matrix, range and
 * chroma siting.
 */
#include "viewer/plane_text.h"

#include <cstring>

namespace glimm {

uint16_t planeSample(const Planes& planes, const Plane& p, int64_t x, int64_t y) {
  // Row-major in the plane's own width; x and y are plane coordinates, not image ones.
  const size_t at = static_cast<size_t>(y * p.width + x);
  if (planes.bytesPerSample() == 1) return p.data.data()[at];
  uint16_t v;
  // Two-byte samples are copied out with memcpy in the machine's byte order, with no alignment
  // needed.
  std::memcpy(&v, p.data.data() + at * 2, 2);
  return v;
}

std::string planeSamplesText(const Planes& planes, int64_t x, int64_t y) {
  std::string s = planes.monochrome ? "Y " : "Y'CbCr ";
  s.append(std::to_string(planeSample(planes, planes.y, x, y)));
  if (planes.monochrome) return s;
  // With 4:2:0 shifts of 1, pixel (5,3) reads chroma (2,1).
  const int64_t cx = x >> planes.chromaShiftX, cy = y >> planes.chromaShiftY;
  s.append(" ").append(std::to_string(planeSample(planes, planes.cb, cx, cy)));
  s.append(" ").append(std::to_string(planeSample(planes, planes.cr, cx, cy)));
  return s;
}

std::string planeDashesText(const Planes& planes) { return planes.monochrome ? "Y -" : "Y'CbCr - - -"; }

std::string matrixName(YCbCrMatrix m) {
  switch (m) {
    case YCbCrMatrix::Identity: return "identity";
    case YCbCrMatrix::BT709: return "BT.709";
    case YCbCrMatrix::Unspecified: return "matrix unspecified";
    case YCbCrMatrix::FCC: return "FCC";
    // BT470BG and BT601 print the same name.
    case YCbCrMatrix::BT470BG:
    case YCbCrMatrix::BT601: return "BT.601";
    case YCbCrMatrix::SMPTE240: return "SMPTE 240M";
    case YCbCrMatrix::YCgCo: return "YCgCo";
    case YCbCrMatrix::BT2020NCL: return "BT.2020 NCL";
    case YCbCrMatrix::BT2020CL: return "BT.2020 CL";
    case YCbCrMatrix::SMPTE2085: return "SMPTE 2085";
    case YCbCrMatrix::ChromaNCL: return "chromaticity NCL";
    case YCbCrMatrix::ChromaCL: return "chromaticity CL";
    case YCbCrMatrix::ICtCp: return "ICtCp";
  }
  // A value outside the named cases prints as its number.
  return "matrix " + std::to_string(static_cast<int>(m));
}

namespace {

const char* sitingName(ChromaSiting s) {
  switch (s) {
    case ChromaSiting::Left: return "left";
    case ChromaSiting::Center: return "centred";
    case ChromaSiting::TopLeft: return "top-left";
    case ChromaSiting::Top: return "top";
    case ChromaSiting::BottomLeft: return "bottom-left";
    case ChromaSiting::Bottom: return "bottom";
    case ChromaSiting::Unknown: break;
  }
  // Unknown gives null, so planeSignalling leaves the siting out.
  return nullptr;
}

const char* subsampling(const Planes& p) {
  if (p.monochrome) return "4:0:0";
  // Both shifts give 4:2:0, horizontal alone 4:2:2, vertical alone 4:4:0.
  if (p.chromaShiftX && p.chromaShiftY) return "4:2:0";
  if (p.chromaShiftX) return "4:2:2";
  if (p.chromaShiftY) return "4:4:0";
  return "4:4:4";
}

}  // namespace

std::string planeSignalling(const Planes& planes) {
  std::string s = "Y'CbCr ";
  s.append(subsampling(planes)).append(" ").append(std::to_string(planes.bits)).append("-bit ");
  s.append(matrixName(planes.matrix)).append(planes.fullRange ? " full range" : " limited range");
  if (const char* siting = sitingName(planes.siting)) s.append(" chroma ").append(siting);
  return s;
}

}  // namespace glimm
