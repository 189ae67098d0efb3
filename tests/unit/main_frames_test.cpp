// The frame keys and playing through the shell: the same viewer with its
// zoom and pan, each frame's pixels, wrapping, the timer's ticks, and what
// stops them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fixtures.h"
#include "main_support.h"

namespace glimm {
namespace {

using test::fixture;
using test::pixelsEqual;
using test::ScratchDir;
using test::ShellRig;
using test::writePng;

std::string gifFrame(int k) { return fixture("frames/frames.gif." + std::to_string(k) + ".rgba"); }

TEST(FrameKeys, StepTheSameViewerBothWaysAndWrap) {
  ShellRig rig;
  rig.shell.setupImage(fixture("frames/frames.gif"));
  const auto viewer = rig.shell.viewer;
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->picture()->info.frameCount, 5);
  EXPECT_EQ(viewer->picture()->info.frameDelayMs, 100);
  const std::string title = rig.window.Title();
  rig.key("+");
  rig.key("Left");
  struct Step {
    const char* key;
    int frame;
  };
  for (const Step& s : {Step{".", 1}, Step{".", 2}, Step{",", 1}, Step{",", 0}, Step{",", 4}, Step{".", 0}}) {
    SCOPED_TRACE(std::string(s.key) + " to frame " + std::to_string(s.frame));
    rig.key(s.key);
    ASSERT_EQ(rig.shell.viewer, viewer);
    EXPECT_EQ(viewer->picture()->info.frameIndex, s.frame);
    EXPECT_EQ(viewer->zoomIdx, 3);
    EXPECT_EQ(viewer->panX, 50);
    EXPECT_TRUE(pixelsEqual(viewer->nrgba(), 20, 18, gifFrame(s.frame)));
  }
  EXPECT_EQ(rig.window.Title(), title);
  EXPECT_TRUE(rig.dialogMessages().empty());
}

TEST(FrameKeys, SpacePlaysAtTheFramesDelaysUntilStopped) {
  ShellRig rig;
  rig.shell.setupImage(fixture("frames/frames.gif"));
  const auto now = std::chrono::steady_clock::now();
  rig.key("Space");
  ASSERT_TRUE(rig.window.TimerRunning());
  // Due after the first frame's 100 ms; not before.
  EXPECT_GE(rig.window.TimerDue() - now, std::chrono::milliseconds(100));
  rig.window.FireTimerIfDue(now);
  EXPECT_EQ(rig.shell.viewer->picture()->info.frameIndex, 0);
  const int delays[] = {200, 100 /* 0 in the file */, 500, 70, 100};
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    const auto before = std::chrono::steady_clock::now();
    rig.window.FireTimerIfDue(rig.window.TimerDue());
    EXPECT_EQ(rig.shell.viewer->picture()->info.frameIndex, k % 5);
    EXPECT_TRUE(pixelsEqual(rig.shell.viewer->nrgba(), 20, 18, gifFrame(k % 5)));
    ASSERT_TRUE(rig.window.TimerRunning());
    EXPECT_GE(rig.window.TimerDue() - before, std::chrono::milliseconds(delays[k - 1]));
  }
  // The inspector line says so while playing, at the shown frame's rate.
  EXPECT_EQ(rig.shell.viewer->Playing().rfind("playing ", 0), 0u);
  EXPECT_TRUE(rig.shell.viewer->Playing().ends_with(" fps of 10")) << rig.shell.viewer->Playing();
  // A step key stops playing, and so does Space.
  rig.key(".");
  EXPECT_FALSE(rig.window.TimerRunning());
  EXPECT_EQ(rig.shell.viewer->Playing(), "");
  EXPECT_EQ(rig.shell.viewer->picture()->info.frameIndex, 1);
  rig.key("Space");
  EXPECT_TRUE(rig.window.TimerRunning());
  rig.key("Space");
  EXPECT_FALSE(rig.window.TimerRunning());
  // Opening another file stops it too.
  ScratchDir dir;
  writePng(dir / "a.png", 4, 4);
  rig.key("Space");
  rig.shell.setupImage(dir / "a.png");
  EXPECT_FALSE(rig.window.TimerRunning());
}

TEST(FrameKeys, SingleImagesAndNoViewerDoNothing) {
  ShellRig rig;
  for (const char* k : {",", ".", "Space"}) rig.key(k);
  EXPECT_FALSE(rig.shell.viewer);
  EXPECT_FALSE(rig.window.TimerRunning());
  ScratchDir dir;
  writePng(dir / "a.png", 4, 4);
  rig.shell.setupImage(dir / "a.png");
  const auto viewer = rig.shell.viewer;
  for (const char* k : {",", ".", "Space"}) rig.key(k);
  EXPECT_EQ(rig.shell.viewer, viewer);
  EXPECT_EQ(viewer->picture()->info.frameIndex, 0);
  EXPECT_FALSE(rig.window.TimerRunning());
  EXPECT_TRUE(rig.dialogMessages().empty());
}

// A frame that cannot be read is reported and the frame shown stays.
TEST(FrameKeys, AFrameThatFailsIsReportedAndTheShownOneStays) {
  ScratchDir dir;
  std::string d = "YUV4MPEG2 W2 H2 C444\n";
  for (int k = 0; k < 3; ++k) d += "FRAME\n" + std::string(12, static_cast<char>(0x50 + k));
  test::writeBytes(dir / "clip.y4m", d);
  ShellRig rig;
  rig.shell.setupImage(dir / "clip.y4m");
  ASSERT_EQ(rig.shell.viewer->picture()->info.frameCount, 3);
  // The file changes under the viewer: its second frame line is damaged.
  d[d.find("FRAME", 30)] = 'X';
  test::writeBytes(dir / "clip.y4m", d);
  rig.key(".");
  ASSERT_EQ(rig.dialogMessages().size(), 1u);
  EXPECT_NE(rig.dialogMessages()[0].find("Cannot load frame 2 of clip.y4m: "), std::string::npos)
      << rig.dialogMessages()[0];
  EXPECT_EQ(rig.shell.viewer->picture()->info.frameIndex, 0);
}

}  // namespace
}  // namespace glimm
