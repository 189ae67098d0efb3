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
  return showFrame((shown.frameIndex + dir + n) % n);
}

bool Shell::showFrame(int64_t index) {
  if (!viewer) return false;
  const PictureInfo& shown = viewer->picture()->info;
  if (shown.frameCount < 2 || index == shown.frameIndex || index < 0 || index >= shown.frameCount) return false;
  FrameQuery q;
  q.index = index;
  // The frame shown is the one to build the next on; pictures never change,
  // so it stays as decoded while the work runs.
  if (q.index == shown.frameIndex + 1) q.before = &viewer->picture()->image;
  // A reference stepped with the image goes to the same frame number.
  const bool stepped = referenceStepped() && referenceIndexFor(index) != reference->info.frameIndex;
  LoadResult loaded;
  PicturePtr ref;
  std::string refError;
  Progress progress;
  window.RunBusy(
      [&] {
        loaded = loadFrame(shownPath, q, &progress);
        if (!loaded.err && stepped) ref = referenceFrame(referenceIndexFor(index), refError);
      },
      progress);
  if (loaded.err || !refError.empty()) {
    window.StopTimer();
    tk::ShowError(loaded.err ? "Cannot load frame " + std::to_string(q.index + 1) + " of " + baseName(shownPath) +
                                   ": " + loaded.err.text()
                             : refError,
                  window);
    return false;
  }
  PicturePtr pic = makePicture(std::move(loaded.image), {shown.format, q.index, q.count, q.delayMs});
  if (ref) {
    reference = std::move(ref);
    viewer->SetPictures(std::move(pic), reference);
  } else {
    viewer->SetPicture(std::move(pic));
  }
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
