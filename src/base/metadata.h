#pragma once
// What a file says about how to show its pixels, kept beside them but not
// applied to the raster: its EXIF orientation, its colour description, and
// the damage its decoder read past.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glimm {

// Profiles larger than this are not kept (the largest real ones, with big
// lookup tables, stay well under it).
inline constexpr size_t kMaxIccBytes = size_t{4} << 20;

// How the file describes its colours; several parts may be present (a PNG
// with gAMA and cHRM, an AVIF with both nclx and an ICC profile).
struct ColourDescription {
  // An embedded ICC profile, as stored; empty when there is none or it was
  // larger than kMaxIccBytes, whose size is then kept: the colours cannot be
  // managed without it, and that is to be said.
  std::vector<uint8_t> icc;
  uint64_t droppedIccBytes = 0;
  // Coding-independent code points (ITU-T H.273) of AVIF, HEIF and PNG cICP:
  // colour primaries, transfer characteristics, matrix coefficients, each
  // as the file stores it (16 bits in AVIF and HEIF). `matrixAsBt601` when
  // the decoder converted with BT.601 instead, as its library does for a
  // matrix it cannot convert with.
  bool hasCicp = false;
  uint16_t primaries = 2, transfer = 2, matrix = 2;
  bool matrixAsBt601 = false;
  // PNG: the sRGB chunk (its rendering intent, -1 without one), gAMA (the
  // stored gamma times 100000, 0 without one) and cHRM (white point, then
  // red, green and blue chromaticities, x and y times 100000).
  int srgbIntent = -1;
  uint32_t gamma = 0;
  bool hasChrm = false;
  uint32_t chrm[8] = {};

  // Keeps an ICC profile of up to kMaxIccBytes, and a larger one's size.
  void setIcc(const uint8_t* data, size_t n) {
    if (n > kMaxIccBytes)
      droppedIccBytes = n;
    else if (n > 0)
      icc.assign(data, data + n);
  }
  bool empty() const {
    return icc.empty() && droppedIccBytes == 0 && !hasCicp && srgbIntent < 0 && gamma == 0 && !hasChrm;
  }
};

// The longest warning text kept.
inline constexpr size_t kMaxDamageText = 200;

// Damage a decoder read past to show the image anyway (libjpeg's warnings, a
// dropped PNG chunk, a colour table read into the pixel data). A file may
// warn once for every block or chunk: only the first text is kept, the rest
// are counted.
struct Damage {
  std::string first;  // at most kMaxDamageText bytes; empty when undamaged
  uint64_t more = 0;

  void note(std::string_view text) {
    if (first.empty()) {
      first = text.substr(0, kMaxDamageText);
    } else {
      ++more;
    }
  }
  bool empty() const { return first.empty(); }
  // "bad Huffman code", "bad Huffman code (and 1 more warning)".
  std::string text() const {
    std::string s = first;
    if (more > 0)
      s.append(" (and ").append(std::to_string(more)).append(more == 1 ? " more warning)" : " more warnings)");
    return s;
  }
};

struct Metadata {
  // The EXIF Orientation tag, 1 to 8 (orientation.h); 0 when the file has none.
  uint8_t exifOrientation = 0;
  ColourDescription colour;
  Damage damage;
};

}  // namespace glimm
