#pragma once
// A decoded image: 8-bit non-premultiplied RGBA, four bytes per pixel in the
// order R, G, B, A, rows from top to bottom, pixel (0, 0) at the top-left.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/channel_groups.h"
#include "base/metadata.h"
#include "base/pixel_buffer.h"
#include "base/planes.h"
#include "base/samples.h"

namespace glimm {

// A rectangle of pixels: columns [x, x + width), rows [y, y + height).
struct Rect {
  int64_t x = 0, y = 0, width = 0, height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  Rect clippedTo(int64_t w, int64_t h) const;  // its part inside a w x h image
  Rect unitedWith(const Rect& o) const;        // the least rectangle holding both
  bool operator==(const Rect&) const = default;
};

struct Image {
  int64_t width = 0;
  int64_t height = 0;
  PixelBuffer pixels;  // width * height * 4 bytes
  Samples samples;     // the file's own samples and what they are (samples.h)
  Planes planes;       // the codec's Y'CbCr planes, for files coded so (planes.h)
  Metadata meta;       // what the file says about showing it, not applied (metadata.h)
  // The file's channels by group (channel_groups.h): OpenEXR's, the first
  // being samples; empty for other files.
  std::vector<ChannelGroup> groups;
  // Where the decoder wrote pixels and samples: outside it they are
  // transparent black (zero) as allocated, never written, and not to be read
  // by what can avoid it, as reading memory nothing wrote costs memory as
  // writing does. All of the image unless a decoder says less.
  Rect written{0, 0, INT64_MAX, INT64_MAX};

  Rect writtenPart() const { return written.clippedTo(width, height); }

  uint8_t* row(int64_t y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4; }
  const uint8_t* row(int64_t y) const {
    return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
  }
  size_t stride() const { return static_cast<size_t>(width) * 4; }
};

}  // namespace glimm

#include "base/error.h"

namespace glimm {

// Sets out to a width x height image, its pixels transparent black when
// `zeroed` (at no cost for large images, whose fresh pages are zero already)
// and otherwise uninitialised. Refuses sizes that are not positive and
// buffers over the memory budget (the error names the size, the bytes needed
// and the budget, and isResource()), and allocation failures.
Error allocateImage(Image& out, int64_t width, int64_t height, bool zeroed = false);

// Gives out.samples a buffer for out's width x height pixels in `format`
// (zero when `zeroed`, otherwise uninitialised), after allocateImage: the
// raster and the samples together must fit the budget, which is refused as
// allocateImage refuses. An 8-bit format only records the description.
Error allocateSamples(Image& out, SampleFormat format, bool zeroed = false);

// Gives out.planes a luma plane of out's size and, unless `monochrome`, two
// chroma planes subsampled by the shifts, at `bits` (uninitialised), after
// allocateImage and allocateSamples: raster, samples and planes together must
// fit the budget. The decoder fills in the signalling fields.
Error allocatePlanes(Image& out, uint8_t bits, uint8_t chromaShiftX, uint8_t chromaShiftY, bool monochrome);

// allocateImage then allocatePlanes, for the frames of a stream, which are
// made again and again at one size: the buffers come from the heap, which
// hands back the blocks the frames before freed, where fresh pages would be
// faulted in afresh for every frame (PixelBuffer::allocateReused). The
// budget is read once, for the raster and the planes together.
Error allocateFrame(Image& out, int64_t width, int64_t height, uint8_t bits, uint8_t chromaShiftX, uint8_t chromaShiftY,
                    bool monochrome);

// Refuses, before anything is decoded, an image whose decode does not fit
// the budget all at once: its raster, its sample buffer in `samples` (none
// for 8-bit samples) and `workingBytesPerPixel` bytes a pixel that the
// decoder's library holds beside them at the peak of the decode (its own
// frames, planes and canvases; Y'CbCr planes the image keeps through
// allocatePlanes count here too). Refused as allocateImage refuses, the
// bytes named being the whole.
Error checkDecodeBudget(int64_t width, int64_t height, double workingBytesPerPixel, SampleFormat samples = {});

// The memory budget in force now: the most one image, or any other large
// buffer a decoder or its library allocates, may take. By default half of
// the memory this process could still have at this moment: the smaller of
// the machine's MemAvailable (which counts the image on screen as used) and
// what its memory cgroup still allows (base/memory_left.h), read afresh on
// every call.
uint64_t imageMemoryLimit();

// Fixes the budget at `bytes` (tests and the fuzzer); 0 returns to the
// machine's rule.
void setImageMemoryLimit(uint64_t bytes);

}  // namespace glimm
