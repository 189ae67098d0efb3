#pragma once
// Decodes one input, frame after frame as stepping does, and checks that the
// cost of each decode follows its data: the rise in resident memory and the
// time taken may grow with the input's size and with the image it really
// produced, not with what a header claims. Shared by the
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

// The most resident since the last call to startPeak: the kernel's high
// water mark (VmHWM), which writing 5 to clear_refs resets to what is
// resident now, so that each step is measured on its own.
inline void startPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

inline uint64_t peakResidentBytes() {
  unsigned long long kib = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1) break;
    std::fclose(f);
  }
  if (kib == 0) {  // no status file: the process's whole life
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    kib = static_cast<unsigned long long>(u.ru_maxrss);
  }
  return static_cast<uint64_t>(kib) * 1024;
}

// One decode's cost, measured from start() to check(): its own rise in
// resident memory and its own time, against its own allowance.
class Step {
 public:
  explicit Step(const char* name, size_t inputBytes) : name_(name), in_(static_cast<double>(inputBytes)) {
    HeapWatch::start();
    heap0_ = HeapWatch::live;
    startPeak();
    rss0_ = residentBytes();
    t0_ = cpuSeconds();
  }

  // Aborts (a finding for the fuzzer, a failure for the replay) when the
  // step's cost is out of proportion to the input and the image it made.
  void check(const LoadResult& r, int64_t index) const {
    const double seconds = cpuSeconds() - t0_;
    const uint64_t rss1 = residentBytes(), peak1 = peakResidentBytes();
    const double rise = static_cast<double>(std::max(rss1, peak1) > rss0_ ? std::max(rss1, peak1) - rss0_ : 0);
    const double allocated = static_cast<double>(HeapWatch::peak - std::min(heap0_, HeapWatch::peak));
    const double output = static_cast<double>(r.image.pixels.size());
    double maxRise =
        kFloorBytes + kBytesPerInputByte * in_ + kBytesPerOutputByte * output + kBytesPerAllocatedByte * allocated;
    if (in_ < kSmallInput)
      maxRise = std::min(maxRise, kSmallFloorBytes + bytesWritten(r.image) + kBytesPerAllocatedByte * allocated);
    const double maxSeconds = kFloorSeconds + kSecondsPerInputByte * in_ + kSecondsPerOutputByte * output +
                              kSecondsPerAllocatedByte * allocated;
    if (rise > maxRise || seconds > maxSeconds) {
      std::fprintf(stderr,
                   "cost out of proportion in %s (frame %lld): %.0f input bytes, %.0f output bytes, %.0f allocated: "
                   "%.0f bytes more resident (allowed %.0f), %.2f s (allowed %.2f); %s\n",
                   name_, static_cast<long long>(index), in_, output, allocated, rise, maxRise, seconds, maxSeconds,
                   r.err ? r.err.text().c_str() : "decoded");
      std::abort();
    }
  }

 private:
  const char* name_;
  double in_;
  size_t heap0_ = 0;
  uint64_t rss0_ = 0;
  double t0_ = 0;
};

// Frames stepped through after the first, each built on the one before.
constexpr int64_t kSteps = 4;

// Decodes data as a file is opened and stepped through: frame 0 (its frames
// counted), then for a file of several each next frame built on the one
// before, up to kSteps of them, and frame 1 decoded afresh as a jump does;
// each decode is a step with its own allowance. Returns whether an image
// came out.
inline bool decodeWithinCost(const uint8_t* data, size_t size) {
  FrameQuery q;
  LoadResult r;
  {
    Step step("opening", size);
    r = decodeFrame(data, size, q);
    step.check(r, 0);
  }
  if (r.err || q.count <= 1) return !r.err;
  for (int64_t i = 1; i < std::min<int64_t>(q.count, kSteps + 1); ++i) {
    FrameQuery next;
    next.index = i;
    next.before = &r.image;
    Step step("stepping", size);
    LoadResult f = decodeFrame(data, size, next);
    step.check(f, i);
    if (f.err) break;
    r = std::move(f);
  }
  FrameQuery jump;
  jump.index = 1;
  Step step("jumping", size);
  LoadResult f = decodeFrame(data, size, jump);
  step.check(f, 1);
  return true;
}

}  // namespace glimm::fuzz
