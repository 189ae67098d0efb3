// Stepping through the images of one file, and playing an animation.
#include <chrono>

#include "base/path.h"
#include "imageio/load.h"
#include "main/shell.h"
#include "toolkit/dialogs.h"

namespace glimm {

namespace {

// Frames that ask for no time at all play at this pace, as browsers play
// such GIFs; pages and entries have no timing and play at it too.
constexpr int64_t kDefaultDelayMs = 100;
constexpr int64_t kShortestDelayMs = 20;

}  // namespace

bool Shell::stepFrame(int64_t dir) {
  if (!viewer) return false;
  const PictureInfo& shown = viewer->picture()->info;
  const int64_t n = shown.frameCount;
  if (n < 2) return false;
  FrameQuery q;
  q.index = (shown.frameIndex + dir + n) % n;
  // The frame shown is the one to build the next on; pictures never change,
  // so it stays as decoded while the work runs.
  if (q.index == shown.frameIndex + 1) q.before = &viewer->picture()->image;
  LoadResult loaded;
  Progress progress;
  window.RunBusy([&] { loaded = loadFrame(shownPath, q, &progress); }, progress);
  if (loaded.err) {
    window.StopTimer();
    tk::ShowError(
        "Cannot load frame " + std::to_string(q.index + 1) + " of " + baseName(shownPath) + ": " + loaded.err.text(),
        window);
    return false;
  }
  viewer->SetPicture(makePicture(std::move(loaded.image), {shown.format, q.index, q.count, q.delayMs}));
  return true;
}

void Shell::showNextFrame() {
  window.StopTimer();
  stepFrame(+1);
}

void Shell::showPreviousFrame() {
  window.StopTimer();
  stepFrame(-1);
}

void Shell::togglePlay() {
  if (window.TimerRunning()) {
    window.StopTimer();
    return;
  }
  if (!viewer || viewer->picture()->info.frameCount < 2) return;
  // Each frame stays for its own delay, counted from when it is shown.
  struct Tick {
    Shell* shell;
    void operator()() const {
      if (shell->stepFrame(+1)) shell->window.StartTimer(delayOf(*shell->viewer), Tick{shell});
    }
    static std::chrono::milliseconds delayOf(const Glimmer& g) {
      const int64_t ms = g.picture()->info.frameDelayMs;
      return std::chrono::milliseconds(ms < kShortestDelayMs ? kDefaultDelayMs : ms);
    }
  };
  window.StartTimer(Tick::delayOf(*viewer), Tick{this});
}

}  // namespace glimm
