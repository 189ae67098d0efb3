// Stepping to the next frame of a 1920x1080 4:2:0 Y4M stream, 8-bit and
// 10-bit, stage by stage as the viewer does it: the frame read and
// converted (loadFrame: the file opened, its planes read, Y'CbCr turned into
// the raster), the picture installed (SetPicture: the look derived, the
// frame before released) and the 1080x684 view made of it at the first
// zoom. Against two floors measured in the same rounds: pread(2) of the
// frame's bytes, and a memcpy of its 8-bit RGBA raster. Prints the best of
// interleaved rounds, a frame, and the goals: 15 ms a step for 8-bit, 20 ms
// for 10-bit (a 60 fps capacity with the upload to spare). Inputs are written
// to /tmp/glimm_bench_step. Last, the resident memory while stepping
// through a 10,000-frame 64x64 stream: it stays flat.
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "color/ycbcr_rgb.h"
#include "imageio/load.h"
#include "main/shell.h"
#include "stepping.h"
#include "timing.h"
#include "viewer/glimmer.h"

namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 10;
const std::string kDir = "/tmp/glimm_bench_step";

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The processor time of every thread of the process: what a step costs
// whatever else the machine runs (its wall time is this at best).
double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string header(int w, int h, int bits) {
  char line[80];
  std::snprintf(line, sizeof line, "YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C%s\n", w, h,
                bits > 8 ? ("420p" + std::to_string(bits)).c_str() : "420jpeg");
  return line;
}

// A moving picture of gradients and some texture, limited range; samples of
// `bits`, little-endian in two bytes when deeper than 8.
std::string generate(int bits) {
  const std::string path = kDir + "/clip" + std::to_string(bits) + ".y4m";
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  mkdir(kDir.c_str(), 0755);
  std::string out = header(kW, kH, bits);
  auto put = [&](int v) {
    v <<= bits - 8;
    out += static_cast<char>(v & 255);
    if (bits > 8) out += static_cast<char>(v >> 8);
  };
  for (int k = 0; k < kFrames; ++k) {
    out += "FRAME\n";
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) put(16 + ((x + k * 16) / 9 + y / 5 + (x * 7 + y * 13) % 11) % 220);
    for (int c = 1; c <= 2; ++c)
      for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW / 2; ++x) put(64 + (x * c + y + k * 8) % 128);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) std::abort();
  std::fclose(f);
  return path;
}

struct Stages {
  double read = 1e9, install = 1e9, view = 1e9, pread = 1e9, memcpy = 1e9, cpu = 1e9;
  double convert = 1e9, convertPortable = 1e9;  // the raster made again from the planes
  double step() const { return read + install + view; }
};

// One round: frames 1 to kFrames - 1 stepped to as the shell does it, each
// stage timed apart; the floors over the same frames. Keeps each best.
void round(const std::string& path, int bits, Stages& best) {
  glimm::FrameQuery first;
  glimm::LoadResult r = glimm::loadFrame(path, first);
  if (r.err) std::abort();
  auto viewer = glimm::NewViewer(std::move(r.image), {"y4m", 0, first.count, first.delayMs});
  viewer->FitZoom(glimm::clientW, glimm::clientH);
  Stages s{0, 0, 0, 0, 0, 0, 0, 0};
  for (int64_t k = 1; k < kFrames; ++k) {
    const double c0 = cpuNow(), t0 = now();
    glimm::FrameQuery q;
    q.index = k;
    q.count = first.count;
    q.before = &viewer->picture()->image;
    glimm::LoadResult next = glimm::loadFrame(path, q);
    if (next.err) std::abort();
    const double t1 = now();
    viewer->SetPicture(glimm::makePicture(std::move(next.image), {"y4m", k, q.count, q.delayMs}));
    const double t2 = now();
    glimm::Image view = viewer->generateImage(glimm::clientW, glimm::clientH);
    if (view.pixels.size() == 0) std::abort();
    const double t3 = now();
    s.cpu += cpuNow() - c0;
    s.read += t1 - t0;
    s.install += t2 - t1;
    s.view += t3 - t2;
  }
  // The floors: the frame's bytes read, and its raster copied.
  const size_t bytes = static_cast<size_t>(kW) * kH * 3 / 2 * (bits > 8 ? 2 : 1);
  const size_t frame = 6 + bytes, start = header(kW, kH, bits).size();
  std::vector<uint8_t> buf(bytes);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  const double t0 = now();
  for (int k = 1; k < kFrames; ++k)
    if (pread(fd, buf.data(), bytes, static_cast<off_t>(start + k * frame + 6)) != static_cast<ssize_t>(bytes))
      std::abort();
  s.pread = now() - t0;
  close(fd);
  const glimm::Image& shown = viewer->picture()->image;
  std::vector<uint8_t> copy(shown.pixels.size());
  const double t1 = now();
  for (int k = 1; k < kFrames; ++k) {
    std::memcpy(copy.data(), shown.pixels.data(), copy.size());
    asm volatile("" : : "r"(copy.data()) : "memory");
  }
  s.memcpy = now() - t1;
  // The conversion alone, into a raster of its own, by each kernel.
  glimm::Image again;
  if (glimm::allocateImage(again, shown.width, shown.height)) std::abort();
  const glimm::YCbCrToRGB conv(glimm::YCbCrMatrix::BT709, static_cast<uint8_t>(bits), false);
  for (glimm::Isa isa : {glimm::bestIsa(), glimm::Isa::portable}) {
    const double t2 = now();
    for (int k = 1; k < kFrames; ++k) conv.convert(shown.planes, again, isa);
    (isa == glimm::Isa::portable ? s.convertPortable : s.convert) = now() - t2;
  }
  const double n = kFrames - 1;
  best.read = std::min(best.read, s.read / n);
  best.install = std::min(best.install, s.install / n);
  best.view = std::min(best.view, s.view / n);
  best.pread = std::min(best.pread, s.pread / n);
  best.memcpy = std::min(best.memcpy, s.memcpy / n);
  best.cpu = std::min(best.cpu, s.cpu / n);
  best.convert = std::min(best.convert, s.convert / n);
  best.convertPortable = std::min(best.convertPortable, s.convertPortable / n);
}

// Steps through a 10,000-frame 64x64 stream one frame at a time, as the .
// key does, and prints the resident memory along the way.
void longStream() {
  const std::string path = kDir + "/long.y4m";
  const int w = 64, h = 64, frames = 10000;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fputs(header(w, h, 8).c_str(), f);
    std::vector<char> frame(static_cast<size_t>(w * h * 3 / 2));
    for (int k = 0; k < frames; ++k) {
      std::memset(frame.data(), k % 256, frame.size());
      std::fputs("FRAME\n", f);
      if (std::fwrite(frame.data(), 1, frame.size(), f) != frame.size()) std::abort();
    }
    std::fclose(f);
  }
  glimm::FrameQuery first;
  glimm::LoadResult r = glimm::loadFrame(path, first);
  if (r.err) std::abort();
  auto viewer = glimm::NewViewer(std::move(r.image), {"y4m", 0, first.count, first.delayMs});
  std::printf("\n%d-frame %dx%d Y4M stepped frame by frame: resident memory\n", frames, w, h);
  long at100 = 0, last = 0;
  for (int64_t k = 1; k < frames; ++k) {
    stepViewer(*viewer, path, k, first.count, "y4m");
    if (viewer->generateImage(w, h).pixels.size() == 0) std::abort();
    if (k == 9 || k == 99 || k == 999 || k == frames - 1) {
      last = residentKiB();
      if (k == 99) at100 = last;
      std::printf("  at frame %5lld: %ld KiB\n", static_cast<long long>(k + 1), last);
    }
  }
  std::printf("  growth from frame 100 to %d: %ld KiB (%s)\n", frames, last - at100,
              last - at100 <= 256 ? "flat" : "GROWS");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  struct Depth {
    int bits;
    double goalMs;
    std::string path;
    Stages best;
  };
  std::vector<Depth> depths = {{8, 15, generate(8), {}}, {10, 20, generate(10), {}}};
  // Interleaved rounds: both depths and their floors see the same load on a shared machine.
  for (int i = 0; i < rounds; ++i)
    for (Depth& d : depths) round(d.path, d.bits, d.best);
  std::printf("\nNext frame of a %dx%d 4:2:0 Y4M stream, best of %d interleaved rounds, ms a frame:\n", kW, kH, rounds);
  std::printf("%-46s", "");
  for (const Depth& d : depths) std::printf("%10d-bit", d.bits);
  std::printf("\n");
  auto row = [&](const char* name, double Stages::*part) {
    std::printf("%-46s", name);
    for (const Depth& d : depths) std::printf("%14.2f", d.best.*part * 1e3);
    std::printf("\n");
  };
  row("read and convert (loadFrame)", &Stages::read);
  row("install (SetPicture: look, frame before freed)", &Stages::install);
  row("view 1080x684 (generateImage)", &Stages::view);
  std::printf("%-46s", "step");
  for (const Depth& d : depths) std::printf("%14.2f", d.best.step() * 1e3);
  std::printf("\n");
  row("step, processor time of all threads", &Stages::cpu);
  row("of which: Y'CbCr to RGB (YCbCrToRGB::convert)", &Stages::convert);
  row("  the same by the portable kernel", &Stages::convertPortable);
  row("floor: pread(2) of the frame's bytes", &Stages::pread);
  row("floor: memcpy of its RGBA raster", &Stages::memcpy);
  std::printf("%-46s", "step / (pread + memcpy)");
  for (const Depth& d : depths) std::printf("%14.2f", d.best.step() / (d.best.pread + d.best.memcpy));
  std::printf("\n%-46s", "goal");
  for (const Depth& d : depths)
    std::printf("%14s", (std::string(d.best.step() * 1e3 <= d.goalMs ? "met" : "MISSED") +
                         " <=" + std::to_string(static_cast<int>(d.goalMs)))
                            .c_str());
  std::printf("\n");
  longStream();
  return 0;
}
