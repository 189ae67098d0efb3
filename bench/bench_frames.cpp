// Stepping to the next frame of a 1920x1080 Y4M stream (4:2:0, 8 bits) and
// of a 1920x1080 animated WebP, as the viewer does it (the file opened, read
// and closed again for each step, the frame built on the one shown, the
// viewer's image replaced and a 1080x684 view made of it), against reading
// the same frames with the plain means: pread(2) of a Y4M frame's bytes, and
// libwebp's animation decoder going through the frames in one pass. Prints
// the best time a frame of interleaved rounds, frames a second, the ratio
// and the goal of 40 ms a step on screen. Inputs are written to
// /tmp/glimm_bench_frames (the WebP by img2webp from PPM frames). The stages
// of a Y4M step, and memory over a long stream: bench_step.cpp.
#include <fcntl.h>
#include <unistd.h>
#include <webp/demux.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imageio/load.h"
#include "stepping.h"
#include "viewer/glimmer.h"

namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 12;
const std::string kDir = "/tmp/glimm_bench_frames";
const std::string kY4m = kDir + "/clip.y4m", kWebp = kDir + "/clip.webp";

// A moving picture of smooth gradients and some texture, frame k.
uint8_t sample(int x, int y, int k, int c) {
  return static_cast<uint8_t>((x + k * 16) / 8 + (y / 4) * (c + 1) + ((x * 7 + y * 13 + c * 5) % 11));
}

void generate() {
  mkdir(kDir.c_str(), 0755);
  struct stat st;
  if (stat(kY4m.c_str(), &st) != 0) {
    std::string out = "YUV4MPEG2 W" + std::to_string(kW) + " H" + std::to_string(kH) + " F25:1 Ip A1:1 C420jpeg\n";
    for (int k = 0; k < kFrames; ++k) {
      out += "FRAME\n";
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) out += static_cast<char>(sample(x, y, k, 0));
      for (int c = 1; c <= 2; ++c)
        for (int y = 0; y < kH / 2; ++y)
          for (int x = 0; x < kW / 2; ++x) out += static_cast<char>(96 + sample(x * 2, y * 2, k, c) / 4);
    }
    FILE* f = std::fopen(kY4m.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) std::abort();
    std::fclose(f);
  }
  if (stat(kWebp.c_str(), &st) != 0) {
    std::string cmd = "/usr/bin/img2webp -loop 0 -lossy -q 75 -d 40";
    for (int k = 0; k < kFrames; ++k) {
      const std::string ppm = kDir + "/f" + std::to_string(k) + ".ppm";
      std::string data = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          for (int c = 0; c < 3; ++c) data += static_cast<char>(sample(x, y, k, c));
      FILE* f = std::fopen(ppm.c_str(), "wb");
      if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::abort();
      std::fclose(f);
      cmd += " " + ppm;
    }
    cmd += " -o " + kWebp + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "img2webp failed\n");
      std::exit(1);
    }
  }
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Frames 1 to kFrames - 1 as the viewer steps to them; seconds a frame.
double viewerSteps(const std::string& path) {
  glimm::FrameQuery first;
  glimm::LoadResult r = glimm::loadFrame(path, first);
  if (r.err) std::abort();
  auto viewer = glimm::NewViewer(std::move(r.image), {"", 0, first.count, first.delayMs});
  const double t0 = now();
  for (int64_t k = 1; k < kFrames; ++k) {
    stepViewer(*viewer, path, k, first.count, "");
    glimm::Image view = viewer->generateImage(1080, 684);
    if (view.pixels.size() == 0) std::abort();
  }
  return (now() - t0) / (kFrames - 1);
}

// The bytes of each Y4M frame, read with pread(2) into one buffer.
double y4mPread() {
  const size_t header = std::string("YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C420jpeg\n").size();
  const size_t frame = 6 + size_t{kW} * kH * 3 / 2;
  std::vector<uint8_t> buf(frame);
  const int fd = open(kY4m.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  const double t0 = now();
  for (int k = 1; k < kFrames; ++k)
    if (pread(fd, buf.data(), frame, static_cast<off_t>(header + k * frame)) != static_cast<ssize_t>(frame))
      std::abort();
  const double t = (now() - t0) / (kFrames - 1);
  close(fd);
  return t;
}

// libwebp's animation decoder over the whole file in one pass, the file
// read once; the first frame is not counted.
double webpAnimDecoder() {
  FILE* f = std::fopen(kWebp.c_str(), "rb");
  if (!f) std::abort();
  std::vector<uint8_t> data;
  uint8_t chunk[1 << 16];
  const double t0 = now();
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);
  WebPAnimDecoderOptions opts;
  WebPAnimDecoderOptionsInit(&opts);
  opts.color_mode = MODE_RGBA;
  WebPData d = {data.data(), data.size()};
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&d, &opts);
  if (!dec) std::abort();
  uint8_t* px;
  int ts;
  WebPAnimDecoderGetNext(dec, &px, &ts);
  const double t1 = now();
  while (WebPAnimDecoderHasMoreFrames(dec)) WebPAnimDecoderGetNext(dec, &px, &ts);
  const double t = (now() - t1) / (kFrames - 1) + (t1 - t0) / kFrames;
  WebPAnimDecoderDelete(dec);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  generate();
  struct Row {
    const char* name;
    std::string path;
    const char* reference;
    std::function<double()> ref;
    double ours = 1e9, theirs = 1e9;
  };
  std::vector<Row> rows = {{"y4m", kY4m, "pread(2) of the frame's bytes", y4mPread},
                           {"webp", kWebp, "WebPAnimDecoder, one pass", webpAnimDecoder}};
  // Interleaved rounds: both sides of a ratio see the same load on a shared machine.
  for (int i = 0; i < rounds; ++i) {
    for (Row& r : rows) {
      r.ours = std::min(r.ours, viewerSteps(r.path));
      r.theirs = std::min(r.theirs, r.ref());
    }
  }
  std::printf("\nNext frame of a %dx%d stream, best of %d interleaved rounds, a frame:\n", kW, kH, rounds);
  std::printf("%-5s %-32s %10s %8s %13s %8s %8s %s\n", "", "reference", "step ms", "fps", "reference ms", "fps",
              "ratio", "goal");
  for (const Row& r : rows) {
    std::printf("%-5s %-32s %10.2f %8.1f %13.2f %8.1f %8.2f %s\n", r.name, r.reference, r.ours * 1e3, 1 / r.ours,
                r.theirs * 1e3, 1 / r.theirs, r.ours / r.theirs,
                r.ours * 1e3 <= 40 ? "step <= 40 ms: met" : "step <= 40 ms: MISSED");
  }
  return 0;
}
