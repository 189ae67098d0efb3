#pragma once
// Colour management of the 8-bit raster through Little CMS 2: from what the
// file says its colours are to sRGB, or to the display's profile when one is
// given. Relative colorimetric intent, no black point compensation.
//
// The file's description, first found of:
//   an embedded RGB or grey ICC profile;
//   CICP (H.273) primaries and transfer: BT.709, BT.470 M and BG, BT.601,
//     SMPTE 240, film, BT.2020, DCI-P3, Display P3 and EBU 3213 primaries;
//     BT.709 family (its inverse OETF), sRGB, gamma 2.2 and 2.8, linear, PQ
//     and HLG transfers;
//   PNG sRGB, else gAMA and cHRM (sRGB primaries and D65 without cHRM,
//     sRGB's curve without gAMA);
//   otherwise sRGB.
// PQ and HLG are mapped to SDR: PQ's 203 cd/m2 (the reference white) and
// HLG's 75% signal become white, brighter values clip, darker ones keep
// their linear light; no tone curve.
#include <string>
#include <vector>

#include "base/error.h"
#include "base/image.h"

namespace glimm {

// What the inspector says of the description ("ICC \"Display P3\"",
// "CICP 9/16/9 BT.2020 PQ", "gAMA 0.45455 cHRM"); empty when the file says
// nothing.
std::string colourText(const ColourDescription& c);

// Sets out to src's raster converted from c to sRGB, or to the display
// profile `display` (ICC bytes) when not empty; alpha copied. Refuses what
// it cannot convert from or to (a CMYK profile, an unknown transfer, a
// damaged profile) and a raster over the budget.
Error manageColour(const Image& src, const ColourDescription& c, const std::vector<uint8_t>& display, Image& out);

}  // namespace glimm
