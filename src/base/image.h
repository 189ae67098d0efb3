#pragma once
// A decoded image: 8-bit non-premultiplied RGBA, four bytes per pixel in the
// order R, G, B, A, rows from top to bottom, pixel (0, 0) at the top-left.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace glimm {

// Owned pixel storage. Large buffers are 2 MiB-aligned and advised for
// transparent huge pages: on a VM first-touch page faults otherwise cost more
// than decoding itself.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // Allocates `bytes` bytes, zero when `zeroed` and otherwise uninitialised;
  // false (and empty) when memory cannot be had.
  bool allocate(size_t bytes, bool zeroed = false);
  // Uninitialised bytes from the heap whatever the size, for buffers made
  // again and again (frames): the heap reuses a freed block, where a fresh
  // mapping would be faulted in page by page each time.
  bool allocateReused(size_t bytes);
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  struct Free {
    size_t bytes;
    bool mapped;
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> data_{nullptr, Free{0, false}};
  size_t size_ = 0;
};

struct Image {
  int64_t width = 0;
  int64_t height = 0;
  PixelBuffer pixels;  // width * height * 4 bytes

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

// The memory budget in force now: the most one image, or any other large
// buffer a decoder or its library allocates, may take. By default half of
// the memory available at this moment (MemAvailable, which counts the image
// on screen as used), read afresh on every call.
uint64_t imageMemoryLimit();

// Fixes the budget at `bytes` (tests and the fuzzer); 0 returns to the
// machine's rule.
void setImageMemoryLimit(uint64_t bytes);

}  // namespace glimm
