#pragma once
// Playing a file's frames by the clock, as pure functions of the time (the
// shell's timer reads the real clock; tests give their own).
//
// Frame n of a run is due at the run's start plus n frame delays: each frame
// is due a whole number of delays after the one before it, however late that
// one was shown. A tick shows the frame due now; the frames whose time
// passed while the one before was read are skipped, so a slow step costs
// frames, never time. Where frames cannot be skipped (a frame drawn over the
// one before costs, read on its own, every frame before it), the next is
// shown, and a run that has fallen more than a frame behind goes on from
// the present instead of hurrying to catch up.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace glimm {

using PlayTime = std::chrono::steady_clock::time_point;
using PlayDuration = std::chrono::steady_clock::duration;

// What a tick does: move on `advance` frames (0: the next is not due yet),
// to a frame that was due at `due`.
struct PlayStep {
  int64_t advance;
  PlayTime due;
  bool operator==(const PlayStep&) const = default;
};

// The tick at `now`, the frame shown having been due at `shownDue` and each
// frame lasting `delay` (at least a nanosecond).
PlayStep playStep(PlayTime shownDue, PlayDuration delay, PlayTime now, bool canSkip);

// How long a frame shows: the file's rate when it states one (frames a
// second), else its delay in milliseconds; a delay under 20 ms, or none,
// plays at 100 ms, as browsers play such GIFs.
PlayDuration frameDelay(double frameRate, int64_t delayMs);

// The rate achieved: frames shown a second over the last two seconds.
class PlayRate {
 public:
  void shown(PlayTime t);  // a frame went on screen at t (times never go back)
  // Frames a second between the first and the last frame of the window; 0
  // until two have been shown.
  double perSecond() const;

 private:
  std::deque<PlayTime> times_;
};

// The inspector's words while playing: "playing 24.9 fps of 25" (the rate
// achieved to a tenth, the file's own to at most three decimals).
std::string playingText(double achieved, PlayDuration delay);

}  // namespace glimm
