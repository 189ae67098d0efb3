#pragma once
// What Y4M and headerless YUV files share: planes read as stored, and the
// matrix guessed for files that name none.
#include <cstdint>

#include "base/error.h"
#include "base/planes.h"
#include "imageio/decoder.h"

namespace glimm {

// Reads plane p's samples from the reader's position: one byte each up to
// 8 bits, two little-endian bytes each above.
Error readPlane(Reader& in, Plane& p, uint8_t bits);

// The matrix of a picture whose file names none, as players guess it:
// BT.709 for pictures 720 rows high or more, BT.601 below.
YCbCrMatrix guessedMatrix(int64_t height);

}  // namespace glimm
