#pragma once
// Copying a canvas that is mostly untouched, for frames built on the one
// before: a decoder's canvas may be far larger than what its frames draw.
#include "base/image.h"

namespace glimm {

// Copies from's pixels into `to`, a fresh zeroed image of the same size,
// leaving alone every page of from that holds only zeros: reading untouched
// memory costs no memory, so what is resident stays what the frames drew.
void copyCanvas(const Image& from, Image& to);

}  // namespace glimm
