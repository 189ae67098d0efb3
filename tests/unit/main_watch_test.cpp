// The watch in the shell: W's three settings and what the inspector line
// says of each, a reload keeping the view (zoom, pan, modes, frame), the
// compare setting keeping the version before as the reference, a deleted
// file and a version that cannot be read keeping the last good picture, and
// the watch following the file shown.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "fixtures.h"
#include "main_support.h"

namespace glimm {
namespace {

using test::fixture;
using test::pixelsEqual;
using test::ScratchDir;
using test::ShellRig;
using test::writeBytes;
using test::writePng;

const FileChange rewritten{true, false};

// The note at the right end of the inspector line.
std::string note(const ShellRig& rig) {
  const std::string& line = rig.shell.inspectorImage->Text();
  const size_t bar = line.rfind(" | ");
  return bar == std::string::npos ? "" : line.substr(bar + 3);
}

bool reloadedNote(const std::string& text, int n) {
  return std::regex_match(text, std::regex(R"(reloaded \d\d:\d\d:\d\d \(#)" + std::to_string(n) + R"(\))"));
}

uint8_t redAt(const Glimmer& g) { return g.nrgba().pixels.data()[0]; }

TEST(Watch, WCyclesTheSettingsAndTheLineSaysWhich) {
  ScratchDir dir;
  writePng(dir / "a.png", 4, 4);
  writePng(dir / "b.png", 4, 4);
  ShellRig rig({dir / "a.png", dir / "b.png"});
  rig.shell.setupImage(dir / "a.png");
  rig.key("I");
  const std::string plain = rig.shell.inspectorImage->Text();
  struct Step {
    WatchMode mode;
    const char* note;
  };
  for (const Step& s :
       {Step{WatchMode::Reload, "watching"}, Step{WatchMode::Compare, "watching, comparing with the version before"},
        Step{WatchMode::Off, ""}}) {
    SCOPED_TRACE(s.note);
    rig.key("W");
    EXPECT_EQ(rig.shell.watchMode, s.mode);
    EXPECT_EQ(rig.shell.watch != nullptr, s.mode != WatchMode::Off);
    EXPECT_EQ(rig.shell.inspectorImage->Text(), s.mode == WatchMode::Off ? plain : plain + " | " + s.note);
  }
  // Carried to the next file, whose count starts again.
  rig.key("W");
  rig.shell.reloadShown(rewritten);
  EXPECT_EQ(rig.shell.reloads, 1);
  rig.key("N");
  EXPECT_EQ(rig.shell.shownPath, dir / "b.png");
  EXPECT_EQ(rig.shell.watchMode, WatchMode::Reload);
  EXPECT_TRUE(rig.shell.watch);
  EXPECT_EQ(rig.shell.reloads, 0);
  EXPECT_EQ(note(rig), "watching");
  EXPECT_TRUE(rig.dialogMessages().empty());
}

TEST(Watch, AReloadKeepsTheViewAndCounts) {
  ScratchDir dir;
  writePng(dir / "a.png", 8, 8, 10);
  ShellRig rig;
  rig.shell.setupImage(dir / "a.png");
  rig.key("W");
  for (const char* k : {"I", "+", "Left", "A"}) rig.key(k);
  const auto viewer = rig.shell.viewer;
  const ViewOptions options = viewer->Options();
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    writePng(dir / "a.png", 8, 8, static_cast<uint8_t>(10 + n));
    rig.shell.reloadShown(rewritten);
    ASSERT_EQ(rig.shell.viewer, viewer);
    EXPECT_EQ(redAt(*viewer), 10 + n);
    EXPECT_EQ(viewer->zoomIdx, defaultZoomIdx + 1);
    EXPECT_EQ(viewer->panX, 50);
    EXPECT_EQ(viewer->Options(), options);
    EXPECT_FALSE(viewer->Reference()) << "the reload setting keeps no reference";
    EXPECT_TRUE(reloadedNote(note(rig), n)) << note(rig);
  }
}

TEST(Watch, AReloadKeepsTheFrameShown) {
  ScratchDir dir;
  const std::string path = dir / "frames.gif";
  const std::vector<uint8_t> gif = test::readFile(fixture("frames/frames.gif"));
  writeBytes(path, std::string(gif.begin(), gif.end()));
  ShellRig rig;
  rig.shell.setupImage(path);
  rig.key("W");
  rig.key(".");
  rig.key(".");
  rig.shell.reloadShown(rewritten);
  EXPECT_EQ(rig.shell.viewer->picture()->info.frameIndex, 2);
  EXPECT_TRUE(pixelsEqual(rig.shell.viewer->nrgba(), 20, 18, fixture("frames/frames.gif.2.rgba")));
}

TEST(Watch, CompareKeepsTheVersionBeforeEachReloadAsTheReference) {
  ScratchDir dir;
  writePng(dir / "a.png", 8, 8, 10);
  ShellRig rig;
  rig.shell.setupImage(dir / "a.png");
  rig.key("W");
  rig.key("W");
  ASSERT_EQ(rig.shell.watchMode, WatchMode::Compare);
  EXPECT_FALSE(rig.shell.reference) << "nothing kept before a reload";
  rig.key("D");
  for (uint8_t red : {20, 30}) {
    SCOPED_TRACE(red);
    const PicturePtr before = rig.shell.viewer->picture();
    writePng(dir / "a.png", 8, 8, red);
    rig.shell.reloadShown(rewritten);
    EXPECT_EQ(rig.shell.reference, before);
    EXPECT_EQ(rig.shell.viewer->Reference(), before);
    EXPECT_EQ(redAt(*rig.shell.viewer), red);
  }
  // D, pressed before any reference, did nothing; now it shows the change.
  rig.key("D");
  EXPECT_EQ(rig.shell.viewer->Difference(), DiffMode::Absolute);
}

TEST(Watch, FailuresKeepTheLastGoodPictureAndSaySoWithoutADialog) {
  ScratchDir dir;
  const std::string path = dir / "a.png";
  writePng(path, 8, 8, 10);
  ShellRig rig;
  rig.shell.setupImage(path);
  rig.key("W");
  rig.key("I");
  const PicturePtr good = rig.shell.viewer->picture();

  ASSERT_EQ(std::remove(path.c_str()), 0);
  rig.shell.reloadShown({false, false});
  EXPECT_EQ(rig.shell.viewer->picture(), good);
  EXPECT_EQ(note(rig), "file deleted: last version shown");

  // A version cut short: while its writer may hold it, nothing is said; once
  // closed it gets one more look, and only a second failure is an error.
  writeBytes(path, "\x89PNG\r\n\x1a\n");
  rig.shell.reloadShown({true, true});
  EXPECT_EQ(note(rig), "file deleted: last version shown");
  rig.shell.reloadShown(rewritten);
  EXPECT_EQ(note(rig), "file deleted: last version shown");
  rig.shell.reloadShown(rewritten);
  EXPECT_EQ(rig.shell.viewer->picture(), good);
  EXPECT_EQ(note(rig).rfind("reload failed: unsupported or corrupt image: ", 0), 0u) << note(rig);

  writePng(path, 8, 8, 40);
  rig.shell.reloadShown(rewritten);
  EXPECT_EQ(redAt(*rig.shell.viewer), 40);
  EXPECT_TRUE(reloadedNote(note(rig), 1)) << note(rig);
  EXPECT_TRUE(rig.dialogMessages().empty());
}

// A JPEG cut short decodes, with what was lost filled in and the damage
// named: while it may be a write in progress it is not shown.
TEST(Watch, ADamagedVersionIsShownOnlyOnceReadTwiceTheSame) {
  ScratchDir dir;
  const std::string path = dir / "a.jpg";
  writePng(path, 8, 8, 10);
  ShellRig rig;
  rig.shell.setupImage(path);
  rig.key("W");
  const PicturePtr good = rig.shell.viewer->picture();
  const std::vector<uint8_t> cut = test::readFile(fixture("damaged/cut_in_scan.jpg"));
  writeBytes(path, std::string(cut.begin(), cut.end()));
  rig.shell.reloadShown({true, true});
  EXPECT_EQ(rig.shell.viewer->picture(), good) << "shown while a writer holds it";
  rig.shell.reloadShown(rewritten);
  EXPECT_EQ(rig.shell.viewer->picture(), good) << "shown at the first look";
  rig.shell.reloadShown(rewritten);
  ASSERT_NE(rig.shell.viewer->picture(), good);
  EXPECT_FALSE(rig.shell.viewer->picture()->image.meta.damage.empty());
  EXPECT_TRUE(reloadedNote(rig.shell.viewer->Note(), 1)) << rig.shell.viewer->Note();
}

// The watch's own thread posts to the window; news from a file no longer
// shown is dropped.
TEST(Watch, NewsReachesTheWindowAndOnlyForTheFileShown) {
  ScratchDir dir;
  writePng(dir / "a.png", 8, 8, 10);
  writePng(dir / "b.png", 8, 8, 50);
  ShellRig rig({dir / "a.png", dir / "b.png"});
  rig.shell.setupImage(dir / "a.png");
  rig.key("W");
  auto waitForNews = [&] {
    for (int i = 0; i < 1000 && !rig.window.PostedPending(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(rig.window.PostedPending());
  };
  writePng(dir / "a.png", 8, 8, 20);
  waitForNews();
  rig.window.RunPosted();
  EXPECT_EQ(redAt(*rig.shell.viewer), 20);
  EXPECT_EQ(rig.shell.reloads, 1);

  writePng(dir / "a.png", 8, 8, 30);
  waitForNews();
  rig.key("N");
  rig.window.RunPosted();
  EXPECT_EQ(redAt(*rig.shell.viewer), 50);
  EXPECT_EQ(rig.shell.reloads, 0);
}

}  // namespace
}  // namespace glimm
