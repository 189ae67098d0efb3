// The watch under a writer that rewrites the shown file in place 100 times a
// second for 10 s (a 640x360 PPM, each version written in two halves, so
// many reads meet a half-written file), with the shell watching it in the
// compare setting as the window does: the watch's thread posts, the loop
// here sleeps until woken and runs what was posted. Prints the resident
// memory at the start, every two seconds and at the end beside the size of
// one decoded picture; the reloads made and the half-written versions shown
// (none); the time from the writer's last close to its version on screen
// beside one read of the file (the reference), against the goal of 200 ms;
// and the CPU time spent while the file stays quiet for two seconds, watched
// and not.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imageio/load.h"
#include "main/shell.h"
#include "timing.h"
#include "toolkit/platform.h"
#include "toolkit/widgets.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 640, kH = 360;
// A folder of its own: the watch wakes for every file of the folder, and
// /tmp is rarely quiet.
const std::string kDir = "/tmp/glimm_bench_watch";
const std::string kPath = kDir + "/render.ppm";

// The loop's sleep, which Window::Post ends.
class Loop : public tk::Backend {
 public:
  std::string ConnectDisplay() override { return "none"; }
  std::string ShowAndRun(tk::Window&) override { return "none"; }
  void RunBusy(tk::Window&, const std::function<void()>& work, const glimm::Progress&) override { work(); }
  std::vector<uint8_t> DisplayProfile() override { return {}; }
  void Wake() override {
    std::lock_guard lock(m);
    woken = true;
    cv.notify_all();
  }
  // Sleeps until woken or until `until`.
  void Sleep(Clock::time_point until) {
    std::unique_lock lock(m);
    cv.wait_until(lock, until, [this] { return woken; });
    woken = false;
  }

 private:
  std::mutex m;
  std::condition_variable cv;
  bool woken = false;
};

// Version v: every sample v, written in two halves.
void writeVersion(uint8_t v) {
  const std::string head = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  static std::vector<char> body(static_cast<size_t>(kW) * kH * 3);
  std::fill(body.begin(), body.end(), static_cast<char>(v));
  const int fd = open(kPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  const size_t half = body.size() / 2;
  if (write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
      write(fd, body.data(), half) != static_cast<ssize_t>(half) ||
      write(fd, body.data() + half, body.size() - half) != static_cast<ssize_t>(body.size() - half))
    std::abort();
  close(fd);
}

double cpuMs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  Loop loop;
  tk::UseBackend(loop);
  mkdir(kDir.c_str(), 0755);
  writeVersion(0);
  tk::Window window("bench");
  auto status = std::make_shared<tk::Label>("");
  auto bar = std::make_shared<tk::HBox>(std::vector<std::shared_ptr<tk::CanvasObject>>{status});
  glimm::Shell shell(window, status, bar, {kPath});
  shell.setupImage(kPath);
  shell.cycleWatch();
  shell.cycleWatch();  // compare: each reload keeps one more picture alive

  const double pictureKiB = kW * kH * 4 / 1024.0;
  std::printf("Writer rewriting a %dx%d PPM 100 times a second for 10 s, watched in the compare setting\n", kW, kH);
  std::printf("  one decoded picture: %.0f KiB\n", pictureKiB);
  const long startKiB = residentKiB();
  std::printf("  resident at the start: %ld KiB\n", startKiB);

  // Versions 1..200 then 255 last; every sample of a version is its number.
  std::atomic<bool> done{false};
  std::atomic<int64_t> lastClose{0};
  std::thread writer([&] {
    auto next = Clock::now();
    for (int i = 1; i <= 1000; ++i) {
      writeVersion(i == 1000 ? 255 : static_cast<uint8_t>(1 + i % 200));
      if (i == 1000) lastClose = Clock::now().time_since_epoch().count();
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
    done = true;
    loop.Wake();
  });

  const auto t0 = Clock::now();
  int halves = 0;
  long peakKiB = startKiB;
  int nextReport = 2;
  Clock::duration latency{};
  while (true) {
    loop.Sleep(Clock::now() + std::chrono::milliseconds(500));
    window.RunPosted();
    const glimm::Image& shown = shell.viewer->nrgba();
    // A half-written version reads as the old samples over the top half and
    // zeros (or the next version) under it: its first and last pixels differ.
    if (shown.pixels.data()[0] != shown.pixels.data()[shown.pixels.size() - 4]) ++halves;
    peakKiB = std::max(peakKiB, residentKiB());
    if (ms(Clock::now() - t0) >= nextReport * 1000 && nextReport <= 10) {
      std::printf("  resident at %2d s: %ld KiB\n", nextReport, residentKiB());
      nextReport += 2;
    }
    if (done && shown.pixels.data()[0] == 255) {
      latency = Clock::now() - Clock::time_point(Clock::duration(lastClose.load()));
      break;
    }
    if (done && ms(Clock::now() - t0) > 20000) break;  // the last version never came
  }
  writer.join();
  const long endKiB = residentKiB();
  std::printf("  resident at the end: %ld KiB (%+.1f pictures from the start; peak %+.1f)\n", endKiB,
              (endKiB - startKiB) / pictureKiB, (peakKiB - startKiB) / pictureKiB);
  std::printf("  reloads: %lld, half-written versions shown: %d\n", static_cast<long long>(shell.reloads), halves);

  const auto r0 = Clock::now();
  const glimm::LoadResult one = glimm::loadImage(kPath);
  const double readMs = ms(Clock::now() - r0);
  if (one.err) std::abort();
  std::printf("  last close to last version shown: %.1f ms; one read of the file: %.1f ms (ratio %.1f); goal 200 ms\n",
              ms(latency), readMs, ms(latency) / readMs);

  // The same quiet with the watch on and with it off (the reference).
  for (const bool watching : {true, false, true}) {
    if (watching != (shell.watch != nullptr)) shell.cycleWatch();
    const double c0 = cpuMs();
    const auto quiet = Clock::now();
    int wakes = 0;
    while (Clock::now() - quiet < std::chrono::seconds(2)) {
      loop.Sleep(quiet + std::chrono::seconds(2));
      window.RunPosted();
      ++wakes;
    }
    std::printf("  CPU while the file is quiet for 2 s, %s: %.1f ms, loop woken %d times\n",
                watching ? "watched" : "not watched", cpuMs() - c0, wakes - 1);
  }
  shell.watch.reset();
  unlink(kPath.c_str());
  rmdir(kDir.c_str());
  tk::UseBackend(tk::NullBackend());
  return 0;
}
