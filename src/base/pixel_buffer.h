#pragma once
// Owned storage for pixels and samples.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace glimm {

// Owned pixel storage. Large buffers are 2 MiB-aligned and, unless zeroed,
// advised for transparent huge pages: on a VM first-touch page faults
// otherwise cost more than decoding itself.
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

}  // namespace glimm
