#pragma once
// How the view makes R'G'B' of an image's Y'CbCr planes: as the file states
// or its decoder guessed (the raster the decoder made), or under a matrix
// and range picked by the user, for files that state none (Y4M without a
// colour tag, headerless files) or state them wrongly. The picked ones
// convert the planes as Y4M's are converted (color/planes_rgb.h): each
// chroma sample over the luma samples it covers, the matrix's equations in
// double, rounded half up.
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/image.h"

namespace glimm {

// In the order U steps through them.
enum class MatrixChoice : uint8_t {
  Stated,
  BT601Limited,
  BT601Full,
  BT709Limited,
  BT709Full,
  BT2020Limited,
  BT2020Full,
};

// The one after c, Stated after the last.
MatrixChoice nextMatrixChoice(MatrixChoice c);

// "BT.709 limited range", "BT.2020 NCL full range"; "as stated" for Stated.
std::string matrixChoiceText(MatrixChoice c);

// out becomes img (not its metadata) with its raster's colour, and its
// deeper samples' colour when it keeps them, made from its planes under c
// (not Stated); alpha stays. img must have planes. Refused as allocateImage
// refuses.
Error convertPlanes(const Image& img, MatrixChoice c, Image& out);

}  // namespace glimm
