#pragma once
// The boxes of an ISO base media file (HEIF, AVIF) that are read directly.
#include <cstddef>
#include <cstdint>

namespace glimm {

// Whether the first n bytes hold an `ftyp` box naming `brand` (four
// characters) as its major or one of its compatible brands.
bool hasBrand(const uint8_t* head, size_t n, const char* brand);

// Whether the file's item properties include a turn (irot) or a mirror
// (imir), for any item.
bool hasTransformProperty(const uint8_t* data, size_t n);

}  // namespace glimm
