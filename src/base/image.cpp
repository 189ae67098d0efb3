#include "base/image.h"

#include "base/memory_left.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace glimm {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Buffers from this size up are fresh mappings. Under AddressSanitizer the
// limit is far higher, so that it sees reads and writes past a pixel
// buffer's end as it does for any other block; not unlimited, as it writes
// the shadow of a whole block (an eighth of its size) on every allocation
// and free, which for the gigabytes a hostile header claims costs seconds.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMapFrom = size_t{256} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kMapFrom = size_t{256} << 20;
#else
constexpr size_t kMapFrom = kHugePage;
#endif
#else
constexpr size_t kMapFrom = kHugePage;
#endif

// 0: no override, the budget follows the machine.
uint64_t& fixedLimit() {
  static uint64_t limit = 0;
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
  if (mapped)
    munmap(p, bytes);
  else
    std::free(p);
}

bool PixelBuffer::allocateReused(size_t bytes) {
  data_.reset();
  size_ = 0;
  if (bytes == 0) return true;
  auto* p = static_cast<uint8_t*>(std::malloc(bytes));
  if (!p) return false;
  data_ = std::unique_ptr<uint8_t, Free>(p, Free{bytes, false});
  size_ = bytes;
  return true;
}

bool PixelBuffer::allocate(size_t bytes, bool zeroed) {
  if (bytes < kMapFrom && !zeroed) return allocateReused(bytes);
  data_.reset();
  size_ = 0;
  if (bytes == 0) return true;
  if (bytes < kMapFrom) {
    auto* p = static_cast<uint8_t*>(std::calloc(1, bytes));
    if (!p) return false;
    data_ = std::unique_ptr<uint8_t, Free>(p, Free{bytes, false});
    size_ = bytes;
    return true;
  }
  // A fresh anonymous mapping is already zero, and its pages cost nothing
  // until touched. Map one huge page more than needed and trim both ends, so
  // the buffer starts on a 2 MiB boundary and the kernel can back it with
  // huge pages: for buffers about to be written whole. A zeroed buffer may
  // be read where nothing wrote it, and on kernels without a shared zero
  // page a read costs what it touches, a huge page for one byte: it keeps
  // small pages.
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
  madvise(reinterpret_cast<void*>(start), bytes, zeroed ? MADV_NOHUGEPAGE : MADV_HUGEPAGE);
  data_ = std::unique_ptr<uint8_t, Free>(reinterpret_cast<uint8_t*>(start), Free{bytes, true});
  size_ = bytes;
  return true;
}

Rect Rect::clippedTo(int64_t w, int64_t h) const {
  const int64_t x0 = std::clamp<int64_t>(x, 0, w), y0 = std::clamp<int64_t>(y, 0, h);
  // Far ends in 128 bits: the default rectangle reaches INT64_MAX.
  const auto far = [](int64_t at, int64_t n, int64_t limit) {
    const __int128 end = static_cast<__int128>(at) + std::max<int64_t>(n, 0);
    return static_cast<int64_t>(std::clamp<__int128>(end, 0, limit));
  };
  const int64_t x1 = far(x, width, w), y1 = far(y, height, h);
  if (x1 <= x0 || y1 <= y0) return Rect{x0, y0, 0, 0};
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unitedWith(const Rect& o) const {
  if (o.empty()) return *this;
  if (empty()) return o;
  const int64_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
  return Rect{x0, y0, std::max(x + width, o.x + o.width) - x0, std::max(y + height, o.y + o.height) - y0};
}

void setImageMemoryLimit(uint64_t bytes) { fixedLimit() = bytes; }

uint64_t imageMemoryLimit() {
  return fixedLimit() ? fixedLimit() : std::min(availableMemory(), cgroupMemoryLeft()) / 2;
}

namespace {

Error tooLarge(const std::string& dims, unsigned __int128 bytes, uint64_t limit) {
  return Error::resource("image too large: " + dims + " pixels need " + decimal(bytes) + " bytes, " + decimal(limit) +
                         " bytes available");
}

}  // namespace

namespace {

// Refuses width x height pixels that take `bytes` when they do not fit the budget.
Error checkFits(int64_t width, int64_t height, unsigned __int128 bytes) {
  const uint64_t limit = imageMemoryLimit();
  if (bytes <= limit && bytes <= SIZE_MAX) return Error();
  return tooLarge(std::to_string(width) + "x" + std::to_string(height), bytes, limit);
}

unsigned __int128 pixelCount(int64_t width, int64_t height) {
  return static_cast<unsigned __int128>(width) * static_cast<unsigned __int128>(height);
}

unsigned __int128 sampleBytes(int64_t width, int64_t height, SampleFormat format) {
  if (format.type == SampleType::U8) return 0;
  return pixelCount(width, height) * format.channels * format.bytesPerSample();
}

}  // namespace

Error checkDecodeBudget(int64_t width, int64_t height, double workingBytesPerPixel, SampleFormat samples) {
  if (width <= 0 || height <= 0)
    return Error("invalid image size: " + std::to_string(width) + "x" + std::to_string(height));
  const unsigned __int128 px = pixelCount(width, height);
  // In whole bytes, rounded up; the product is far inside a long double's range.
  const auto working = static_cast<unsigned __int128>(
      std::ceil(static_cast<long double>(px) * static_cast<long double>(std::max(workingBytesPerPixel, 0.0))));
  return checkFits(width, height, px * 4 + sampleBytes(width, height, samples) + working);
}

namespace {

// The raster, not checked against the budget (the caller has).
Error rasterFor(Image& out, int64_t width, int64_t height, unsigned __int128 bytes, bool zeroed, bool reused) {
  if (!(reused ? out.pixels.allocateReused(static_cast<size_t>(bytes))
               : out.pixels.allocate(static_cast<size_t>(bytes), zeroed)))
    return Error::resource("out of memory: " + std::to_string(width) + "x" + std::to_string(height) + " pixels need " +
                           decimal(bytes) + " bytes");
  out.width = width;
  out.height = height;
  return Error();
}

}  // namespace

Error allocateImage(Image& out, int64_t width, int64_t height, bool zeroed) {
  out = Image();
  if (width <= 0 || height <= 0)
    return Error("invalid image size: " + std::to_string(width) + "x" + std::to_string(height));
  const unsigned __int128 bytes = pixelCount(width, height) * 4;
  if (Error e = checkFits(width, height, bytes)) return e;
  return rasterFor(out, width, height, bytes, zeroed, false);
}

Error allocateSamples(Image& out, SampleFormat format, bool zeroed) {
  out.samples = Samples{format, PixelBuffer()};
  if (format.type == SampleType::U8) return Error();
  const unsigned __int128 bytes = sampleBytes(out.width, out.height, format);
  if (Error e = checkFits(out.width, out.height, pixelCount(out.width, out.height) * 4 + bytes)) return e;
  if (!out.samples.data.allocate(static_cast<size_t>(bytes), zeroed))
    return Error::resource("out of memory: " + std::to_string(out.width) + "x" + std::to_string(out.height) +
                           " pixels need " + decimal(bytes) + " bytes");
  return Error();
}

namespace {

struct PlaneBytes {
  int64_t cw, ch;
  unsigned __int128 luma, chroma;
  unsigned __int128 all() const { return luma + 2 * chroma; }
};

PlaneBytes planeBytes(int64_t width, int64_t height, uint8_t bits, uint8_t chromaShiftX, uint8_t chromaShiftY,
                      bool monochrome) {
  const int64_t cw = monochrome ? 0 : (width + (1 << chromaShiftX) - 1) >> chromaShiftX;
  const int64_t ch = monochrome ? 0 : (height + (1 << chromaShiftY) - 1) >> chromaShiftY;
  const size_t bps = bits > 8 ? 2 : 1;
  return {cw, ch, pixelCount(width, height) * bps, pixelCount(cw, ch) * bps};
}

// The planes, not checked against the budget (the caller has).
Error planesFor(Image& out, const PlaneBytes& b, uint8_t bits, uint8_t chromaShiftX, uint8_t chromaShiftY,
                bool monochrome, bool reused) {
  Planes& p = out.planes;
  p.y = Plane{out.width, out.height, PixelBuffer()};
  p.cb = Plane{b.cw, b.ch, PixelBuffer()};
  p.cr = Plane{b.cw, b.ch, PixelBuffer()};
  auto get = [reused](PixelBuffer& buf, unsigned __int128 bytes) {
    return reused ? buf.allocateReused(static_cast<size_t>(bytes)) : buf.allocate(static_cast<size_t>(bytes));
  };
  bool ok = get(p.y.data, b.luma);
  if (ok && !monochrome) ok = get(p.cb.data, b.chroma) && get(p.cr.data, b.chroma);
  if (!ok) {
    out.planes = Planes();
    return Error::resource("out of memory: " + std::to_string(out.width) + "x" + std::to_string(out.height) +
                           " pixels need " + decimal(b.all()) + " bytes");
  }
  p.bits = bits;
  p.chromaShiftX = chromaShiftX;
  p.chromaShiftY = chromaShiftY;
  p.monochrome = monochrome;
  return Error();
}

bool validPlanes(uint8_t bits, uint8_t chromaShiftX, uint8_t chromaShiftY) {
  return bits != 0 && bits <= 16 && chromaShiftX <= 1 && chromaShiftY <= 1;
}

}  // namespace

Error allocatePlanes(Image& out, uint8_t bits, uint8_t chromaShiftX, uint8_t chromaShiftY, bool monochrome) {
  out.planes = Planes();
  if (!validPlanes(bits, chromaShiftX, chromaShiftY)) return Error("invalid plane layout");
  const PlaneBytes b = planeBytes(out.width, out.height, bits, chromaShiftX, chromaShiftY, monochrome);
  if (Error e = checkFits(
          out.width, out.height,
          pixelCount(out.width, out.height) * 4 + sampleBytes(out.width, out.height, out.samples.format) + b.all()))
    return e;
  return planesFor(out, b, bits, chromaShiftX, chromaShiftY, monochrome, false);
}

Error allocateFrame(Image& out, int64_t width, int64_t height, uint8_t bits, uint8_t chromaShiftX, uint8_t chromaShiftY,
                    bool monochrome) {
  out = Image();
  if (width <= 0 || height <= 0)
    return Error("invalid image size: " + std::to_string(width) + "x" + std::to_string(height));
  if (!validPlanes(bits, chromaShiftX, chromaShiftY)) return Error("invalid plane layout");
  const PlaneBytes b = planeBytes(width, height, bits, chromaShiftX, chromaShiftY, monochrome);
  const unsigned __int128 raster = pixelCount(width, height) * 4;
  if (Error e = checkFits(width, height, raster + b.all())) return e;
  if (Error e = rasterFor(out, width, height, raster, false, true)) return e;
  return planesFor(out, b, bits, chromaShiftX, chromaShiftY, monochrome, true);
}

}  // namespace glimm
