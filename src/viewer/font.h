#pragma once
// A small built-in bitmap font for the values drawn on pixels and the
// region's panel: 5 x 7 glyphs for digits, letters and the punctuation
// figures are written with.
#include <array>
#include <cstdint>

namespace glimm::font {

inline constexpr int glyphW = 5, glyphH = 7;
inline constexpr int advance = 6;  // glyph plus one column of space
inline constexpr int lineHeight = 9;

// Rows from the top; bit 4 is the leftmost column. Null for a character the
// font does not have (a space draws nothing either).
const std::array<uint8_t, glyphH>* glyph(char c);

}  // namespace glimm::font
