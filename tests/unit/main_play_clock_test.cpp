// Playback by the clock: which frame a tick shows, what is skipped, the
// rate achieved and what the inspector says, on a clock the tests give.
#include <gtest/gtest.h>

#include "main/play_clock.h"

namespace glimm {
namespace {

using std::chrono::milliseconds;

PlayTime at(int64_t ms) { return PlayTime(milliseconds(ms)); }

TEST(PlayClock, ATickShowsTheFrameDueNow) {
  struct Case {
    const char* what;
    int64_t shownDue, delay, now;
    bool canSkip;
    PlayStep want;
  };
  const Case cases[] = {
      {"woken early: nothing yet", 1000, 40, 1039, true, {0, at(1000)}},
      {"on time", 1000, 40, 1040, true, {1, at(1040)}},
      // The next frame keeps the clock's grid, not the tick's lateness.
      {"a little late: due time kept", 1000, 40, 1063, true, {1, at(1040)}},
      {"one frame late: one skipped", 1000, 40, 1080, true, {2, at(1080)}},
      {"far behind: all passed skipped", 1000, 40, 1000 + 40 * 25 + 39, true, {25, at(1000 + 40 * 25)}},
      {"cannot skip, on time", 1000, 40, 1041, false, {1, at(1040)}},
      // Behind by more than a frame: on from now, not hurrying to catch up.
      {"cannot skip, behind", 1000, 40, 1130, false, {1, at(1130)}},
      {"no delay at all counts as the shortest", 1000, 0, 1000, true, {0, at(1000)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(playStep(at(c.shownDue), milliseconds(c.delay), at(c.now), c.canSkip), c.want);
  }
}

TEST(PlayClock, StepsKeepTimeOverALongRun) {
  // 29.97 frames a second, each tick 3 ms late and every tenth step slow: the
  // frames shown are always the ones due, and none is shown twice.
  const PlayDuration delay = frameDelay(30000.0 / 1001, 33);
  PlayTime due = at(0);
  int64_t frame = 0;
  PlayTime now = at(0);
  for (int i = 1; i <= 300; ++i) {
    now = due + delay + milliseconds(3) + (i % 10 == 0 ? milliseconds(50) : milliseconds(0));
    const PlayStep s = playStep(due, delay, now, true);
    ASSERT_GE(s.advance, 1);
    frame += s.advance;
    due = s.due;
    EXPECT_EQ(frame, (now - at(0)) / delay);
    EXPECT_LE(due, now);
    EXPECT_GT(due + delay, now);
  }
}

TEST(PlayClock, FrameDelays) {
  EXPECT_EQ(frameDelay(25, 40), milliseconds(40));
  EXPECT_EQ(frameDelay(30000.0 / 1001, 33), std::chrono::nanoseconds(33366667));
  EXPECT_EQ(frameDelay(0, 70), milliseconds(70));
  EXPECT_EQ(frameDelay(0, 10), milliseconds(100));  // too short: as browsers play it
  EXPECT_EQ(frameDelay(0, 0), milliseconds(100));
}

TEST(PlayClock, RateOverTheLastTwoSeconds) {
  PlayRate r;
  EXPECT_EQ(r.perSecond(), 0);
  r.shown(at(0));
  EXPECT_EQ(r.perSecond(), 0);
  for (int i = 1; i <= 100; ++i) r.shown(at(i * 40));  // 25 a second for 4 s
  EXPECT_DOUBLE_EQ(r.perSecond(), 25);
  for (int i = 1; i <= 100; ++i) r.shown(at(4000 + i * 100));  // then 10 a second
  EXPECT_DOUBLE_EQ(r.perSecond(), 10);
}

TEST(PlayClock, InspectorWords) {
  EXPECT_EQ(playingText(24.94, frameDelay(25, 40)), "playing 24.9 fps of 25");
  EXPECT_EQ(playingText(29.97, frameDelay(30000.0 / 1001, 33)), "playing 30.0 fps of 29.97");
  EXPECT_EQ(playingText(8.333, frameDelay(24000.0 / 1001, 42)), "playing 8.3 fps of 23.976");
  EXPECT_EQ(playingText(0, frameDelay(0, 70)), "playing 0.0 fps of 14.286");
}

}  // namespace
}  // namespace glimm
