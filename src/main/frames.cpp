// Stepping through the images of one file, and playing an animation.
#include <chrono>

#include "base/orientation.h"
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
  if (!viewer || viewer->frameCount < 2) return false;
  const int64_t n = viewer->frameCount;
  FrameQuery q;
  q.index = (viewer->frameIndex + dir + n) % n;
  // The frame shown is the one to build the next on, when it is as decoded
  // (not turned by R); the viewer keeps it unchanged while the work runs.
  const uint8_t turn = viewer->nrgba.meta.exifOrientation;
  const bool asDecoded = !viewer->oriented || !validOrientation(turn) || turn == 1;
  if (q.index == viewer->frameIndex + 1 && asDecoded) q.before = &viewer->nrgba;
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
  // The kept reference is the frame shown: it stays as it is, held apart.
  if (reference == viewer) {
    reference = viewer->GiveUpImage();
    viewer->reference = reference.get();
  }
  viewer->ReplaceImage(std::move(loaded.image), q.index, q.count, q.delayMs);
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
  if (!viewer || viewer->frameCount < 2) return;
  // Each frame stays for its own delay, counted from when it is shown.
  struct Tick {
    Shell* shell;
    void operator()() const {
      if (shell->stepFrame(+1)) shell->window.StartTimer(delayOf(*shell->viewer), Tick{shell});
    }
    static std::chrono::milliseconds delayOf(const Glimmer& g) {
      return std::chrono::milliseconds(g.frameDelayMs < kShortestDelayMs ? kDefaultDelayMs : g.frameDelayMs);
    }
  };
  window.StartTimer(Tick::delayOf(*viewer), Tick{this});
}

}  // namespace glimm
