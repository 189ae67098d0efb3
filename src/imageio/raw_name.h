#pragma once
// What the name of a headerless YUV, grey or RGB file says of its frames,
// as codec tools name such files: "clip_1920x1080_yuv420p10le_50fps.yuv".
// The name is split into tokens at every character that is not a letter or
// a digit (a dot between two digits stays, as in "29.97fps"); case is
// ignored. The tokens it reads:
// - the size: "1920x1080", or "720p", "1080p", "2160p" (with a rate as in
//   "1080p50"), or "sqcif", "qcif", "cif", "4cif", "16cif";
// - the pixel format: "yuv420p", "yuv422p", "yuv444p" (also without the p,
//   or "i420", "i422", "i444"), "yuvj420p" and the like for full range,
//   "gray", "nv12", "nv21", "p010", "yuyv" or "yuy2", "uyvy", "rgb24" or
//   "rgb", "bgr24" or "bgr"; the planar and grey ones with a depth, as in
//   "yuv420p10le", "gray12le";
// - the chroma alone: "420", "422", "444", "400";
// - the depth alone: "8bit" to "16bit";
// - the frame rate: "25fps", "29.97fps", or a bare number from 1 to 300.
// Samples deeper than 8 bits take two bytes, little-endian, the value in
// the low bits (p010: in the high bits). The final extension counts as a
// token too, so "clip_1920x1080.nv12" is NV12. A token shaped like a pixel
// format that is none of these ("rgba", "yuv420p10be") is refused rather
// than passed over.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace glimm {

// The name every message shows as the example to follow.
inline constexpr std::string_view kRawNameExample = "clip_1920x1080_yuv420p10le.yuv";

// How the samples of one frame lie in the file.
enum class RawPacking : uint8_t {
  Planar,  // the Y plane, then Cb and Cr (none for grey)
  NV12,    // the Y plane, then Cb and Cr interleaved
  NV21,    // the Y plane, then Cr and Cb interleaved
  YUYV,    // 4:2:2, two pixels in Y0 Cb Y1 Cr
  UYVY,    // 4:2:2, two pixels in Cb Y0 Cr Y1
  RGB,     // R, G, B, 8 bits each
  BGR,     // B, G, R
};

struct RawLayout {
  int64_t width = 0, height = 0;
  RawPacking packing = RawPacking::Planar;
  uint8_t bits = 8;                // significant bits of a sample, 8 to 16
  uint8_t shiftX = 1, shiftY = 1;  // chroma subsampling, as Planes has it
  bool mono = false;               // Y alone
  bool fullRange = false;          // the yuvj formats
  bool highBits = false;           // p010: the sample in the top bits of its 16
  // False when the name gave no pixel format: 4:2:0 is assumed, to be
  // taken only when the file's length is a whole number of such frames.
  bool formatStated = false;
  int64_t rateNum = 0, rateDen = 1;  // frames per second as num / den; 0: not given

  bool yuv() const { return packing != RawPacking::RGB && packing != RawPacking::BGR; }
  size_t bytesPerSample() const { return bits > 8 ? 2 : 1; }
  // The bytes of one frame. Sizes have at most 9 digits each, so this
  // stays far inside 64 bits.
  uint64_t frameBytes() const;
  // "1920x1080 4:2:0 10-bit", "640x480 RGB".
  std::string text() const;
};

// The layout `path`'s last element states, or why it states none usable
// (the bare cause: "the name must give the size and format, as in ...").
Error parseRawName(std::string_view path, RawLayout& out);

// The extensions of headerless files, lower case, dot included: these
// files open by their name once no decoder has taken them by their bytes.
const std::vector<std::string>& rawExts();

// Whether path's final extension is one of rawExts(), ignoring case.
bool isRawName(std::string_view path);

}  // namespace glimm
