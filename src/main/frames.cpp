// Stepping through the images of one file, and playing an animation.
#include <algorithm>
#include <chrono>

#include "base/path.h"
#include "imageio/load.h"
#include "main/shell.h"
#include "toolkit/dialogs.h"

namespace glimm {

namespace {

// Animations whose frames are decoded from those before them: read on its
// own, a frame costs every frame before it, so skipping would only slow
// playback further.
bool framesStandAlone(const std::string& format) {
  return format != "gif" && format != "webp" && format != "avif" && format != "jxl";
}

PlayDuration delayOf(const PictureInfo& info) { return frameDelay(info.frameRate, info.frameDelayMs); }

// The timer's work while playing: the frame due now, then sleep until the next is due.
struct Tick {
  Shell* shell;
  void operator()() const;
};

void schedule(Shell& s) {
  const PlayDuration wait = s.shownDue + delayOf(s.viewer->picture()->info) - std::chrono::steady_clock::now();
  s.window.StartTimer(std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(wait)),
                      Tick{&s});
}

void Tick::operator()() const {
  Shell& s = *shell;
  const PictureInfo& info = s.viewer->picture()->info;
  const PlayDuration delay = delayOf(info);
  // The timer fires once the next frame is due: the tick counts as no earlier.
  const PlayTime now = std::max(std::chrono::steady_clock::now(), s.shownDue + delay);
  const PlayStep step = playStep(s.shownDue, delay, now, framesStandAlone(info.format));
  if (!s.stepFrame(step.advance)) {
    s.viewer->SetPlaying("");
    return;
  }
  s.shownDue = step.due;
  s.playRate.shown(std::chrono::steady_clock::now());
  s.viewer->SetPlaying(playingText(s.playRate.perSecond(), delayOf(s.viewer->picture()->info)));
  schedule(s);
}

}  // namespace

bool Shell::stepFrame(int64_t dir) {
  if (!viewer) return false;
  const PictureInfo& shown = viewer->picture()->info;
  const int64_t n = shown.frameCount;
  if (n < 2) return false;
  return showFrame(((shown.frameIndex + dir) % n + n) % n);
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
    stopPlaying();
    tk::ShowError(loaded.err ? "Cannot load frame " + std::to_string(q.index + 1) + " of " + baseName(shownPath) +
                                   ": " + loaded.err.text()
                             : refError,
                  window);
    return false;
  }
  PicturePtr pic = makePicture(std::move(loaded.image), {shown.format, q.index, q.count, q.delayMs, q.frameRate});
  if (ref) {
    reference = std::move(ref);
    viewer->SetPictures(std::move(pic), reference);
  } else {
    viewer->SetPicture(std::move(pic));
  }
  return true;
}

void Shell::showNextFrame() {
  stopPlaying();
  stepFrame(+1);
}

void Shell::showPreviousFrame() {
  stopPlaying();
  stepFrame(-1);
}

void Shell::stopPlaying() {
  if (!window.TimerRunning()) return;
  window.StopTimer();
  if (viewer) viewer->SetPlaying("");
}

void Shell::togglePlay() {
  if (window.TimerRunning()) {
    stopPlaying();
    return;
  }
  if (!viewer || viewer->picture()->info.frameCount < 2) return;
  // The frame on screen counts as shown and due now.
  shownDue = std::chrono::steady_clock::now();
  playRate = PlayRate();
  playRate.shown(shownDue);
  viewer->SetPlaying(playingText(0, delayOf(viewer->picture()->info)));
  schedule(*this);
}

}  // namespace glimm
