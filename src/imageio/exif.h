#pragma once
// The one EXIF field the viewer uses: the Orientation tag of the first image
// directory.
#include <cstddef>
#include <cstdint>

namespace glimm {

// The Orientation (1 to 8) in an EXIF block: a TIFF structure, with or
// without the "Exif\0\0" that starts it in JPEG APP1 segments, or a HEIF
// Exif item (a 32-bit offset to the TIFF structure first). 0 when the
// block is malformed, has no such tag, or holds another value.
uint8_t exifOrientation(const uint8_t* data, size_t n);

}  // namespace glimm
