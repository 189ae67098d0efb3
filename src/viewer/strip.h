#pragma once
// The per-frame table drawn as a strip graph over the bottom of the view:
// the frames side by side across the frame's width, each a bar as high as
// its PSNR over all planes or channels within the table's range (full for an
// identical frame), frames still being worked out as an empty span, and the
// current frame's bar and a tab above it in the mark colour. Where frames
// outnumber the columns, a column shows the worst of its frames.
#include <array>
#include <cstdint>

#include "base/image.h"
#include "viewer/frame_table.h"

namespace glimm {

inline constexpr int64_t stripHeight = 48;  // frame pixels
inline constexpr int64_t stripTab = 6;      // rows of the current frame's tab
inline constexpr std::array<uint8_t, 3> stripBackground{32, 32, 32}, stripPending{64, 64, 64}, stripBar{90, 160, 230},
    stripEqual{80, 200, 120}, stripMark{255, 200, 0};

// The first frame column x of a strip w columns wide shows.
int64_t stripFrameAt(int64_t x, int64_t w, int64_t frames);

// Draws over the bottom stripHeight rows of out (all of them when out is
// lower); current is the frame shown, from 0.
void drawStrip(const FrameTable& t, int64_t current, Image& out);

}  // namespace glimm
