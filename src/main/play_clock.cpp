/*
 * Works out frame timing from the times passed in: playStep chooses how far a tick advances and
 * when that frame was due, frameDelay gives a frame's length, PlayRate keeps a two-second window
 * of show times, and playingText words both rates.
 */
#include "main/play_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace glimm {

namespace {

constexpr int64_t kDefaultDelayMs = 100;
constexpr int64_t kShortestDelayMs = 20;
constexpr auto kRateWindow = std::chrono::seconds(2);

}  // namespace

PlayStep playStep(PlayTime shownDue, PlayDuration delay, PlayTime now, bool canSkip) {
  // Clamped to one tick so the division below is never by zero.
  delay = std::max(delay, PlayDuration(1));
  if (now < shownDue + delay) return {0, shownDue};
  const int64_t late = (now - shownDue) / delay;  // at least 1: the next is due
  // For example, with a 40 ms delay and now 130 ms after shownDue, late is 3, so the tick advances
  // three frames to shownDue plus 120 ms.
  if (canSkip) return {late, shownDue + late * delay};
  // Without skipping, the tick moves one frame; when two or more delays late, that frame counts as
  // due now, so later frames count from the present.
  return {1, late == 1 ? shownDue + delay : now};
}

PlayDuration frameDelay(double frameRate, int64_t delayMs) {
  if (frameRate > 0) return std::chrono::round<PlayDuration>(std::chrono::duration<double>(1 / frameRate));
  return std::chrono::milliseconds(delayMs < kShortestDelayMs ? kDefaultDelayMs : delayMs);
}

void PlayRate::shown(PlayTime t) {
  times_.push_back(t);
  while (t - times_.front() > kRateWindow) times_.pop_front();
}

double PlayRate::perSecond() const {
  if (times_.size() < 2) return 0;
  const double span = std::chrono::duration<double>(times_.back() - times_.front()).count();
  return span > 0 ? static_cast<double>(times_.size() - 1) / span : 0;
}

std::string playingText(double achieved, PlayDuration delay) {
  const double rate = 1 / std::chrono::duration<double>(delay).count();
  char own[32];
  std::snprintf(own, sizeof own, "%.3f", rate);
  // 25.000 says 25, 29.970 says 29.97.
  std::string of = own;
  of.erase(of.find_last_not_of('0') + 1);
  if (of.back() == '.') of.pop_back();
  char text[64];
  std::snprintf(text, sizeof text, "playing %.1f fps of %s", achieved, of.c_str());
  return text;
}

}  // namespace glimm
