#pragma once
// One channel of an image shown alone, as grey: R, G, B and A of the raster,
// or Y, Cb and Cr of the codec's planes. The grey is the raster's own byte
// for R, G, B and A (so a deeper integer sample shows its high byte and a
// float one its exposed value, as in colour); a plane sample of more than 8
// bits shows its top 8 bits; chroma is repeated over the pixels it covers.
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/image.h"

namespace glimm {

enum class Channel : uint8_t { Colour, R, G, B, A, Y, Cb, Cr };

// "R", "G", "B", "A", "Y", "Cb", "Cr"; empty for Colour.
std::string channelName(Channel c);

// The channels C steps through, in order, before colour again: Y, Cb, Cr for
// an image with planes (Y alone when monochrome), R, G, B for other colour
// images, nothing for other grey ones; then A when the image has alpha.
std::vector<Channel> channelsOf(const Image& img);

// out becomes an opaque image of the raster's size whose every pixel is the
// grey of channel c (not Colour) at that pixel: R, G, B and A from the
// raster, Y, Cb and Cr from the planes; refused as allocateImage refuses.
Error makeChannelImage(const Image& raster, const Planes& planes, Channel c, Image& out);

}  // namespace glimm
