#pragma once
// A walk over an OpenEXR file's headers, before either of OpenEXR's readers
// sees them: the two keep different copies of an attribute given twice, and
// the channel list costs them time beyond its length, so both are refused
// here, in time linear in the headers' size.
#include <cstdint>

#include "base/error.h"
#include "imageio/decoder.h"

namespace glimm {

// The most channels read, over all parts: more is refused.
constexpr int64_t kMaxExrChannels = 1024;

// Reads the headers from the start of `in` (left where they end). Refuses a
// header that ends early or breaks the attribute layout, one that gives an
// attribute twice (naming it) and more than kMaxExrChannels channels.
Error scanExrHeaders(Reader& in);

}  // namespace glimm
