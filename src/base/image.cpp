#include "base/image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace glimm {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

uint64_t physicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t& memoryLimit() {
  static uint64_t limit = physicalMemory();
  return limit;
}

std::string decimal(unsigned __int128 v) {
  char buf[48];
  char* p = buf + sizeof buf;
  *--p = '\0';
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return p;
}

}  // namespace

void PixelBuffer::Free::operator()(uint8_t* p) const {
  if (bytes >= kHugePage)
    munmap(p, bytes);
  else
    std::free(p);
}

bool PixelBuffer::allocate(size_t bytes) {
  data_.reset();
  size_ = 0;
  if (bytes == 0) return true;
  if (bytes < kHugePage) {
    auto* p = static_cast<uint8_t*>(std::malloc(bytes));
    if (!p) return false;
    data_ = std::unique_ptr<uint8_t, Free>(p, Free{bytes});
    size_ = bytes;
    return true;
  }
  // Map one huge page more than needed and trim both ends, so the buffer
  // starts on a 2 MiB boundary and the kernel can back it with huge pages.
  if (bytes > SIZE_MAX - kHugePage) return false;
  size_t mapped = bytes + kHugePage;
  void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return false;
  auto base = reinterpret_cast<uintptr_t>(m);
  uintptr_t start = (base + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  size_t head = start - base;
  size_t tail = mapped - head - bytes;
  if (head) munmap(m, head);
  if (tail) munmap(reinterpret_cast<void*>(start + bytes), tail);
  madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
  data_ = std::unique_ptr<uint8_t, Free>(reinterpret_cast<uint8_t*>(start), Free{bytes});
  size_ = bytes;
  return true;
}

void setImageMemoryLimit(uint64_t bytes) { memoryLimit() = bytes; }

uint64_t imageMemoryLimit() { return memoryLimit(); }

Error allocateImage(Image& out, int64_t width, int64_t height) {
  out = Image();
  std::string dims = std::to_string(width) + "x" + std::to_string(height);
  if (width <= 0 || height <= 0) return Error("invalid image size: " + dims);
  unsigned __int128 bytes = static_cast<unsigned __int128>(width) * static_cast<unsigned __int128>(height) * 4;
  if (bytes > memoryLimit() || bytes > SIZE_MAX)
    return Error("image too large: " + dims + " pixels need " + decimal(bytes) + " bytes");
  if (!out.pixels.allocate(static_cast<size_t>(bytes)))
    return Error("out of memory: " + dims + " pixels need " + decimal(bytes) + " bytes");
  out.width = width;
  out.height = height;
  return Error();
}

}  // namespace glimm
