#pragma once
// Copying a canvas that is mostly untouched, for frames built on the one
// before: a decoder's canvas may be far larger than what its frames draw.
#include "base/image.h"

namespace glimm {

// Copies the part of from's pixels its frames wrote (from.written) into
// `to`, a fresh zeroed image of the same size, and records it as written
// there: nothing else of either is touched, as reading memory nothing wrote
// costs memory too.
void copyCanvas(const Image& from, Image& to);

}  // namespace glimm
