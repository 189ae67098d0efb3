#pragma once
// A pixel's values as the file holds them, as text: integers in hexadecimal
// and decimal at the file's own depth (signed ones with their sign), floats in the shortest form that reads
// back as the same half or single float. Shared by the inspector line and the
// values drawn on the pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "base/image.h"

namespace glimm {

// One channel's value: hex is empty for floats, whose text is in dec.
struct SampleText {
  std::string hex;
  std::string dec;
};

// "Grey", "GreyA", "RGB" or "RGBA".
std::string channelNames(const SampleFormat& f);

// "8-bit", "10-bit", "16-bit float", "32-bit float", "16-bit signed".
std::string depthLabel(const SampleFormat& f);

// The values of pixel (x, y), one per channel of the file, alpha included.
// Deeper and float samples come from img.samples; 8-bit ones from the raster
// (a file of fewer than 8 bits gets its own values back from the widened
// raster values).
std::vector<SampleText> pixelSamples(const Image& img, int64_t x, int64_t y);

// The shortest decimal text that reads back as exactly this half (given by
// its bits) or float: "0.1", "-0", "1e-05", "65504", "inf", "-inf", "nan".
std::string halfText(uint16_t bits);
std::string floatText(float v);

// v printed by a printf format of one double ("%.2f").
std::string printed(const char* format, double v);

}  // namespace glimm
