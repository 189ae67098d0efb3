// Two Y4M streams compared through the shell: a reference from another file
// steps with the image frame for frame (its last frame when it is shorter),
// J goes on to the next frame that differs, and the per-frame table G works
// out beside the window equals ffmpeg's psnr filter frame by frame; its
// strip goes to a frame when clicked, and E copies it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "fixtures.h"
#include "main_support.h"
#include "viewer/inspector.h"
#include "viewer/plane_text.h"
#include "viewer/strip.h"

namespace glimm {
namespace {

using test::ScratchDir;
using test::ShellRig;
using test::writeBytes;

constexpr int kW = 16, kH = 12, kCw = kW / 2, kCh = kH / 2;

// Sample (x, y) of plane p (0 Y, 1 Cb, 2 Cr) of frame f.
using Samples = std::function<int(int f, int p, int x, int y)>;

int source(int f, int p, int x, int y) { return (f * 31 + p * 70 + x * 7 + y * 13 + x * y) % 200 + 20; }

// The source with frame 3's luma at (5, 4) lighter: its one differing pixel.
int oneDiffering(int f, int p, int x, int y) {
  return source(f, p, x, y) + (f == 3 && p == 0 && x == 5 && y == 4 ? 9 : 0);
}

// An encode of the source: frame 0 exact, the others off by up to f in every plane.
int encoded(int f, int p, int x, int y) { return source(f, p, x, y) + (x * 3 + y * 5 + p) % (2 * f + 1) - f; }

// A 4:2:0 8-bit stream of `frames` frames.
std::string y4m(int frames, const Samples& v) {
  std::string d = "YUV4MPEG2 W" + std::to_string(kW) + " H" + std::to_string(kH) + " F25:1 Ip A1:1 C420jpeg\n";
  for (int f = 0; f < frames; ++f) {
    d += "FRAME\n";
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < (p ? kCh : kH); ++y)
        for (int x = 0; x < (p ? kCw : kW); ++x) d += static_cast<char>(v(f, p, x, y));
  }
  return d;
}

struct Streams {
  ScratchDir dir;
  std::string src = dir / "source.y4m", copy = dir / "copy.y4m", one = dir / "one.y4m", enc = dir / "encode.y4m",
              shorter = dir / "short.y4m", still = dir / "still.png";
  Streams() {
    writeBytes(src, y4m(5, source));
    writeBytes(copy, y4m(5, source));
    writeBytes(one, y4m(5, oneDiffering));
    writeBytes(enc, y4m(5, encoded));
    writeBytes(shorter, y4m(3, source));
    test::writePng(still, kW, kH);
  }
};

int lumaAt(const PicturePtr& p, int x, int y) { return planeSample(p->image.planes, p->image.planes.y, x, y); }

// The frame shown and the reference's frame, both read back: the reference
// holds source frame `ref`.
void expectPair(const Shell& s, int64_t frame, int64_t ref) {
  ASSERT_TRUE(s.viewer);
  EXPECT_EQ(s.viewer->picture()->info.frameIndex, frame);
  ASSERT_TRUE(s.reference);
  EXPECT_EQ(s.viewer->Reference(), s.reference);
  EXPECT_EQ(s.reference->info.frameIndex, ref);
  EXPECT_EQ(lumaAt(s.reference, 3, 2), source(static_cast<int>(ref), 0, 3, 2));
}

TEST(SteppedPair, BothStreamsStepToTheSameFrame) {
  Streams st;
  ShellRig rig({st.src, st.enc});
  rig.shell.setupImage(st.src);
  rig.key(".");
  rig.key("K");  // source frame 2
  rig.key("N");  // the encode opens at its frame 1, and so does the reference
  expectPair(rig.shell, 0, 0);
  struct Step {
    const char* key;
    int64_t frame;
  };
  for (const Step& s : {Step{".", 1}, Step{".", 2}, Step{",", 1}, Step{",", 0}, Step{",", 4}}) {
    SCOPED_TRACE(std::string(s.key) + " to " + std::to_string(s.frame));
    rig.key(s.key);
    expectPair(rig.shell, s.frame, s.frame);
  }
  // Playing steps both.
  rig.key("Space");
  rig.window.FireTimerIfDue(std::chrono::steady_clock::now() + std::chrono::hours(1));
  expectPair(rig.shell, 0, 0);
  rig.key("Space");
  EXPECT_TRUE(rig.dialogMessages().empty());
}

TEST(SteppedPair, AShorterReferenceShowsItsLastFrameAndSaysSo) {
  Streams st;
  ShellRig rig({st.shorter, st.enc});
  rig.shell.setupImage(st.shorter);
  rig.key("K");
  rig.key("N");
  const std::string said = "reference has only 3 frames: its last is compared";
  for (int64_t frame : {1, 2, 3, 4}) {
    rig.key(".");
    expectPair(rig.shell, frame, std::min<int64_t>(frame, 2));
    const std::optional<InspectorLine> line = inspectorLine(*rig.shell.viewer);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->image.find(said) != std::string::npos, frame > 2) << line->image;
  }
  // In the difference's line too.
  rig.key("D");
  EXPECT_THAT(inspectorLine(*rig.shell.viewer)->image, testing::HasSubstr(said));
}

TEST(SteppedPair, AReferenceFromTheFileShownOrOfOneFrameStays) {
  Streams st;
  {
    ShellRig rig;
    rig.shell.setupImage(st.src);
    rig.key(".");
    rig.key("K");
    rig.key(".");
    rig.key(".");
    expectPair(rig.shell, 3, 1);
  }
  {
    ShellRig rig({st.still, st.src});
    rig.shell.setupImage(st.still);
    rig.key("K");
    const PicturePtr kept = rig.shell.reference;
    rig.key("N");
    rig.key(".");
    EXPECT_EQ(rig.shell.viewer->picture()->info.frameIndex, 1);
    EXPECT_EQ(rig.shell.reference, kept);
  }
}

TEST(SteppedPair, JGoesOnToTheNextFrameThatDiffers) {
  Streams st;
  ShellRig rig({st.src, st.one});
  rig.shell.setupImage(st.src);
  rig.key("K");
  rig.key("N");
  rig.shell.viewer->generateImage(400, 300);
  for (int round = 0; round < 2; ++round) {  // the second wraps round to the same pixel
    rig.key("J");
    expectPair(rig.shell, 3, 3);
    const Glimmer& g = *rig.shell.viewer;
    EXPECT_TRUE(g.mouseInImg);
    EXPECT_EQ(g.mouseImgX, 5);
    EXPECT_EQ(g.mouseImgY, 4);
  }
  EXPECT_TRUE(rig.dialogMessages().empty());

  ShellRig same({st.src, st.copy});
  same.shell.setupImage(st.src);
  same.key("K");
  same.key("N");
  same.key("J");
  EXPECT_THAT(same.dialogMessages(), testing::ElementsAre("No difference in 5 frames"));
  expectPair(same.shell, 0, 0);
}

// Runs what the table's work posts until the table is done.
void finishTable(ShellRig& rig) {
  ASSERT_TRUE(rig.shell.table);
  for (int i = 0; i < 20000 && !rig.shell.table->done(); ++i) {
    rig.window.RunPosted();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(rig.shell.table->done());
}

// What ffmpeg's psnr filter writes for frame f of a pair in its stats file:
// each plane's MSE over its samples and 10 log10(255^2 / MSE), and the
// average's over all samples of the frame.
struct FfmpegLine {
  double psnr[3], all;
};
FfmpegLine ffmpegPsnr(int f, const Samples& a, const Samples& b) {
  FfmpegLine l{};
  double sse = 0, n = 0;
  for (int p = 0; p < 3; ++p) {
    const int w = p ? kCw : kW, h = p ? kCh : kH;
    double s = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s += std::pow(a(f, p, x, y) - b(f, p, x, y), 2);
    l.psnr[p] = s == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / (s / (w * h)));
    sse += s, n += w * h;
  }
  l.all = sse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / (sse / n));
  return l;
}

TEST(FrameTable, RowsAreFfmpegsFramesAndTheStripGoesToAFrame) {
  Streams st;
  ShellRig rig({st.src, st.enc});
  rig.shell.setupImage(st.src);
  rig.key("G");  // nothing without a reference
  EXPECT_FALSE(rig.shell.table);
  rig.key("K");
  rig.key("N");
  rig.key("G");
  finishTable(rig);
  const FrameTable& t = *rig.shell.table;
  ASSERT_EQ(t.frames, 5);
  ASSERT_EQ(t.rows.size(), 5u);
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    const FrameRow& r = t.rows[static_cast<size_t>(f)];
    const FfmpegLine want = ffmpegPsnr(f, encoded, source);
    ASSERT_EQ(r.psnr.size(), 3u);
    for (size_t p = 0; p < 3; ++p) EXPECT_DOUBLE_EQ(r.psnr[p].psnr, want.psnr[p]);
    EXPECT_DOUBLE_EQ(r.psnrAll, want.all);
    ASSERT_TRUE(r.ssim);
    if (f == 0) {
      EXPECT_EQ(*r.ssim, 1);
    } else {
      EXPECT_LT(*r.ssim, 0.9999);
    }
    EXPECT_EQ(r.differing == 0, f == 0);
  }
  EXPECT_THAT(inspectorLine(*rig.shell.viewer)->image, testing::HasSubstr("frame table: 5 frames"));

  // A press in the strip over frame 4 shows it, with the reference's frame 4.
  Glimmer& g = *rig.shell.viewer;
  g.generateImage(500, 300);
  g.Pressed({{3 * 100 + 50, 300 - stripHeight / 2}});
  expectPair(rig.shell, 3, 3);
  g.Pressed({{50, 10}});  // above the strip: nothing
  expectPair(rig.shell, 3, 3);

  // E copies the table; D's metrics come second.
  rig.key("E");
  const std::string& copied = rig.window.Clipboard();
  EXPECT_THAT(copied, testing::StartsWith("frame\tPSNR Y\tPSNR Cb\tPSNR Cr\tPSNR all\tSSIM\tmax diff\tdiffering "
                                          "pixels\n1\tinf\tinf\tinf\tinf\t1.000000\t0\t0\n2\t"));
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 6);
  rig.key("G");
  EXPECT_FALSE(rig.shell.table);
  EXPECT_FALSE(g.StripShown());
  rig.key("D");
  rig.key("E");
  EXPECT_THAT(rig.window.Clipboard(), testing::StartsWith("PSNR R\t"));

  // Another pair starts the table again; forgetting the reference hides it.
  rig.key("G");
  rig.key("P");
  ASSERT_TRUE(rig.shell.table);
  finishTable(rig);
  // Back on the source, its frame 4 kept from it stays: each frame against it.
  EXPECT_EQ(rig.shell.reference->info.frameIndex, 3);
  for (size_t f = 0; f < 5; ++f) EXPECT_EQ(std::isinf(rig.shell.table->rows[f].psnrAll), f == 3) << f;
  rig.key("K");
  EXPECT_FALSE(rig.shell.table);
  EXPECT_FALSE(rig.shell.viewer->Options().frameTable);
}

// The reference's file gone after K: a step and the table say so, and the
// image shown is kept.
TEST(FrameTable, AReferenceFileGoneIsSaid) {
  Streams st;
  ShellRig rig({st.src, st.enc});
  rig.shell.setupImage(st.src);
  rig.key("K");
  rig.key("N");
  std::remove(st.src.c_str());
  rig.key(".");
  EXPECT_EQ(rig.shell.viewer->picture()->info.frameIndex, 0);
  ASSERT_EQ(rig.dialogMessages().size(), 1u);
  EXPECT_THAT(rig.dialogMessages()[0], testing::StartsWith("Cannot load frame 2 of the reference source.y4m: "));
  rig.closeDialogs();
  rig.key("G");
  finishTable(rig);
  EXPECT_TRUE(rig.shell.table->rows.empty());
  EXPECT_THAT(inspectorLine(*rig.shell.viewer)->image,
              testing::HasSubstr("frame table stopped at frame 1: frame 1 of source.y4m: cannot open file: "));
}

// Without planes SSIM is taken on luma by the colour standard: T works the
// table out again. Frames of one GIF against its first, kept.
TEST(FrameTable, FollowsTheColourStandard) {
  ShellRig rig;
  rig.shell.setupImage(test::fixture("frames/frames.gif"));
  rig.key("K");
  rig.key("G");
  finishTable(rig);
  const FrameTable bt601 = *rig.shell.table;
  ASSERT_EQ(bt601.rows.size(), 5u);
  EXPECT_EQ(bt601.rows[0].psnr[0].name, "R");
  rig.key("T");
  finishTable(rig);
  const FrameTable& bt709 = *rig.shell.table;
  ASSERT_EQ(bt709.rows.size(), 5u);
  for (size_t f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(bt709.rows[f].psnrAll, bt601.rows[f].psnrAll);
    // Frame 2 shows what frame 1 shows: equal either way.
    EXPECT_EQ(*bt709.rows[f].ssim == *bt601.rows[f].ssim, f < 2) << *bt709.rows[f].ssim;
  }
}

}  // namespace
}  // namespace glimm
