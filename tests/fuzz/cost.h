#pragma once
// Decodes one input and checks that its cost follows its data: the rise in
// resident memory and the time taken may grow with the input's size and with
// the image it really produced, not with what a header claims. Shared by the
// fuzz target and the corpus replay (both built with AddressSanitizer); the
// budget is this machine's own rule.
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "imageio/load.h"

// From the sanitizer runtime (GCC ships no header for them).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace glimm::fuzz {

// Allowances: a floor for any input, plus per input byte, per output byte
// and per byte allocated. The last is AddressSanitizer's own price: it writes
// the shadow of a block (an eighth of its size) when allocating and again
// when freeing, which a release build does not pay for an untouched buffer.
// Touching what a header claims (clearing, decoding zeros past the data)
// still shows: it costs the whole size, not an eighth.
constexpr double kFloorBytes = 128.0 * (1 << 20), kBytesPerInputByte = 1024, kBytesPerOutputByte = 2,
                 kBytesPerAllocatedByte = 0.25;
// A file under a kilobyte can back little: beside the pixels it really
// wrote (those that are not the transparent black of a fresh image) its
// decode may raise memory by a small floor only, whatever a header claims.
constexpr size_t kSmallInput = 1024;
constexpr double kSmallFloorBytes = 64.0 * (1 << 20);
constexpr double kFloorSeconds = 2.0, kSecondsPerInputByte = 1e-6, kSecondsPerOutputByte = 20e-9,
                 kSecondsPerAllocatedByte = 20e-9;

// Heap bytes live now and the most live since the last reset.
struct HeapWatch {
  static inline size_t live = 0, peak = 0;
  static void onMalloc(const volatile void*, size_t size) {
    live += size;
    peak = std::max(peak, live);
  }
  static void onFree(const volatile void* p) {
    size_t size = __sanitizer_get_allocated_size(p);
    live = size < live ? live - size : 0;
  }
  static void start() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    (void)installed;
    peak = live;
  }
};

// Bytes of the pixels that differ from a fresh, transparent black image.
// Pages never touched are zero and not resident: only resident ones are
// read, so a huge untouched canvas costs nothing to look at.
inline double bytesWritten(const Image& img) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGE_SIZE));
  const auto begin = reinterpret_cast<uintptr_t>(img.pixels.data()), end = begin + img.pixels.size();
  const uintptr_t first = begin & ~(uintptr_t{page} - 1);
  std::vector<unsigned char> resident((end - first + page - 1) / page);
  const bool known = !resident.empty() && mincore(reinterpret_cast<void*>(first), end - first, resident.data()) == 0;
  size_t written = 0;
  for (uintptr_t at = begin; at + 4 <= end; at += 4) {
    if (known && !(resident[(at - first) / page] & 1)) {
      at = ((at - first) / page + 1) * page + first - 4;  // on to the next page
      continue;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(at);
    written += (p[0] | p[1] | p[2] | p[3]) != 0;
  }
  return 4.0 * static_cast<double>(written);
}

// The processor time this process has used (all its threads): unlike the
// wall clock, it does not grow when other work shares the machine.
inline double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline uint64_t residentBytes() {
  unsigned long long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu %llu", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGE_SIZE));
}

inline uint64_t peakResidentBytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<uint64_t>(u.ru_maxrss) * 1024;
}

// Decodes data; aborts (a finding for the fuzzer, a failure for the replay)
// when the cost is out of proportion. Returns whether an image came out.
inline bool decodeWithinCost(const uint8_t* data, size_t size) {
  HeapWatch::start();
  const size_t heap0 = HeapWatch::live;
  const uint64_t rss0 = residentBytes(), peak0 = peakResidentBytes();
  const double t0 = cpuSeconds();
  // Frame 0 as a file opens (its frames counted), then, for a file of
  // several, frame 1 built on it and frame 1 decoded afresh, as stepping does.
  FrameQuery q;
  LoadResult r = decodeFrame(data, size, q);
  double output = static_cast<double>(r.image.pixels.size()), written = 0;
  if (!r.err && q.count > 1) {
    FrameQuery next;
    next.index = 1;
    next.before = &r.image;
    for (int i = 0; i < 2; ++i, next.before = nullptr) {
      LoadResult f = decodeFrame(data, size, next);
      output += static_cast<double>(f.image.pixels.size());
      written += bytesWritten(f.image);
    }
  }
  const double seconds = cpuSeconds() - t0;
  const uint64_t rss1 = residentBytes(), peak1 = peakResidentBytes();
  const double rise = static_cast<double>(std::max(rss1 > rss0 ? rss1 - rss0 : 0, peak1 - peak0));
  const double allocated = static_cast<double>(HeapWatch::peak - std::min(heap0, HeapWatch::peak));
  const double in = static_cast<double>(size);
  double maxRise =
      kFloorBytes + kBytesPerInputByte * in + kBytesPerOutputByte * output + kBytesPerAllocatedByte * allocated;
  if (size < kSmallInput)
    maxRise =
        std::min(maxRise, kSmallFloorBytes + bytesWritten(r.image) + written + kBytesPerAllocatedByte * allocated);
  const double maxSeconds =
      kFloorSeconds + kSecondsPerInputByte * in + kSecondsPerOutputByte * output + kSecondsPerAllocatedByte * allocated;
  if (rise > maxRise || seconds > maxSeconds) {
    std::fprintf(stderr,
                 "cost out of proportion: %zu input bytes, %.0f output bytes, %.0f allocated: %.0f bytes more "
                 "resident (allowed %.0f), %.2f s (allowed %.2f); %s\n",
                 size, output, allocated, rise, maxRise, seconds, maxSeconds, r.err ? r.err.text().c_str() : "decoded");
    std::abort();
  }
  return !r.err;
}

}  // namespace glimm::fuzz
