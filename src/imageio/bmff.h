#pragma once
// The file type box that starts an ISO base media file (HEIF, AVIF).
#include <cstddef>
#include <cstdint>

namespace glimm {

// Whether the first n bytes hold an `ftyp` box naming `brand` (four
// characters) as its major or one of its compatible brands.
bool hasBrand(const uint8_t* head, size_t n, const char* brand);

}  // namespace glimm
