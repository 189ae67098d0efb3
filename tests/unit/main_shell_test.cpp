// setupImage and the image list, driven in-process on a window that is never
// shown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/path.h"
#include "main_support.h"

namespace glimm {
namespace {

using test::appTitle;
using test::ScratchDir;
using test::ShellRig;
using test::writePng;

// Builds the status line expected before the pointer has touched the image: size, zoom, the smooth
// flag, the colour standard, then " | Y^=0" only while flipY is set, then the dashed pixel
// readout. For example, dashLine("64x48", "1x") gives "64x48 | Zoom: 1x | Smooth: OFF | BT.601 |
// Y^=0 | [-, -] RGB: -- ...".
std::string dashLine(const std::string& size, const std::string& zoom, bool smooth = false, bool bt709 = false,
                     bool flipY = true) {
  // The flip flag is the only field that can vanish: with flipY false its whole segment is left
  // out, while smooth and the standard always show one of their two words.
  return size + " | Zoom: " + zoom + " | Smooth: " + (smooth ? "ON" : "OFF") + " | " + (bt709 ? "BT.709" : "BT.601") +
         (flipY ? " | Y^=0" : "") + " | [-, -] RGB: -- -- -- (---,---,---) YCbCr: -- -- -- (---,---,---)";
}

TEST(SetupImage, SuccessShowsTheViewerAboveTheStatusBar) {
  ScratchDir dir;
  // The image sits in a subfolder, so the title check below shows that only the base name, not the
  // folder, reaches the title.
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  writePng(dir / "sub/photo.png", 64, 48);
  ShellRig rig;
  rig.shell.setupImage(dir / "sub/photo.png");

  EXPECT_TRUE(rig.window.Dialogs().empty());
  ASSERT_NE(rig.shell.viewer, nullptr);
  EXPECT_EQ(rig.shell.viewer->imgW, 64);
  EXPECT_EQ(rig.shell.viewer->imgH, 48);
  EXPECT_EQ(rig.window.Title(), appTitle() + " - photo.png [png]");
  ASSERT_NE(rig.shell.borderContainer, nullptr);
  EXPECT_EQ(rig.window.Content(), rig.shell.borderContainer);
  EXPECT_EQ(rig.shell.borderContainer->Bottom(), rig.statusBar);
  EXPECT_EQ(rig.shell.borderContainer->Center(), rig.shell.viewer);
  // The first line arrives at once, and later lines reach the same label.
  EXPECT_EQ(rig.status->Text(), dashLine("64x48", "1x"));
  // The label read here is the one captured when the shell was built, so matching after ZoomIn
  // shows the viewer keeps updating that same label.
  rig.shell.viewer->ZoomIn();
  EXPECT_EQ(rig.status->Text(), dashLine("64x48", "2x"));
  // The list is not touched by setupImage itself.
  EXPECT_TRUE(rig.shell.imgPaths.empty());
  EXPECT_EQ(rig.shell.currentIdx, 0);
}

// The file has a .jpg name but PNG bytes, and the title says [png], so the bracketed format
// follows the decoded content, not the extension.
TEST(SetupImage, FormatInTheTitleComesFromTheContent) {
  ScratchDir dir;
  writePng(dir / "really-a-png.jpg", 3, 2);
  ShellRig rig;
  rig.shell.setupImage(dir / "really-a-png.jpg");
  EXPECT_TRUE(rig.window.Dialogs().empty());
  EXPECT_EQ(rig.window.Title(), appTitle() + " - really-a-png.jpg [png]");
}

// Each bad path is tried on an empty shell and again over a shown image. Either way exactly one
// Error dialog appears, and the viewer, content, border container, title, status text and saved
// smooth flag all stay as they were.
TEST(SetupImage, FailureShowsOneErrorAndChangesNothingElse) {
  ScratchDir dir;
  writePng(dir / "good.png", 8, 8);
  test::writeBytes(dir / "notes.txt", "hello");
  test::writeBytes(dir / "empty.png", "");
  const std::string missing = dir / "missing.png";
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {missing, "Cannot load missing.png: cannot open file: open " + missing + ": no such file or directory"},
      {"", "Cannot load .: cannot open file: open : no such file or directory"},
      {dir / "notes.txt", "Cannot load notes.txt: unsupported or corrupt image: image: unknown format"},
      {dir / "empty.png", "Cannot load empty.png: unsupported or corrupt image: image: unknown format"},
      {dir.path(), "Cannot load " + baseName(dir.path()) + ": unsupported or corrupt image: image: unknown format"},
  };
  for (bool withImage : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path + (withImage ? " over an image" : " over nothing"));
      ShellRig rig;
      if (withImage) rig.shell.setupImage(dir / "good.png");
      // savedSmooth is set by hand before the failing load, so its still being true shows that a
      // failed load neither saves nor resets the settings.
      rig.shell.savedSmooth = true;
      const auto viewer = rig.shell.viewer;
      const auto content = rig.window.Content();
      const auto border = rig.shell.borderContainer;
      const std::string title = rig.window.Title();
      const std::string status = rig.status->Text();

      rig.shell.setupImage(c.path);
      EXPECT_EQ(rig.dialogMessages(), std::vector<std::string>{c.message});
      EXPECT_EQ(rig.window.Dialogs().back()->Title(), "Error");
      EXPECT_EQ(rig.shell.viewer, viewer);
      EXPECT_EQ(rig.window.Content(), content);
      EXPECT_EQ(rig.shell.borderContainer, border);
      EXPECT_EQ(rig.window.Title(), title);
      EXPECT_EQ(rig.status->Text(), status);
      EXPECT_TRUE(rig.shell.savedSmooth);
    }
  }
}

// The cases mark the edges of each zoom step. Anything within 1080x684 gets index 2; one pixel
// more in either direction drops to 1, which holds up to 2161 wide and 1369 tall; 2162 wide or
// 1370 tall drops to 0.
TEST(SetupImage, FirstZoomIsChosenAgainstTheFixedArea) {
  ScratchDir dir;
  struct Case {
    uint32_t w, h;
    int64_t zoomIdx;
  };
  const Case cases[] = {
      {1, 1, 2},       {1080, 684, 2},  {1081, 684, 1}, {1080, 685, 1},  {1080, 1369, 1},
      {2161, 1369, 1}, {1080, 1370, 0}, {2162, 684, 0}, {2162, 1370, 0}, {3000, 10, 0},
  };
  ShellRig rig;
  // The window's real size plays no part.
  rig.window.Resize({2560, 1440});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::string path = dir / (std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
    writePng(path, c.w, c.h);
    rig.shell.setupImage(path);
    ASSERT_TRUE(rig.window.Dialogs().empty());
    EXPECT_EQ(rig.shell.viewer->zoomIdx, c.zoomIdx);
    // One rig is reused across all cases, so a zero pan here shows that each setupImage starts the
    // pan afresh.
    EXPECT_EQ(rig.shell.viewer->panX, 0);
    EXPECT_EQ(rig.shell.viewer->panY, 0);
  }
}

TEST(SetupImage, NewViewerTakesTheSavedSettingsButNeverZoomOrPan) {
  ScratchDir dir;
  writePng(dir / "a.png", 10, 10);
  writePng(dir / "b.png", 20, 10);
  ShellRig rig;
  rig.shell.setupImage(dir / "a.png");
  // ZoomIn and PanLeft on the first viewer must not carry over: the new viewer is expected back at
  // index 2 with no pan.
  rig.shell.viewer->ZoomIn();
  rig.shell.viewer->PanLeft();
  rig.shell.savedSmooth = true;
  rig.shell.savedBT709 = true;
  rig.shell.savedFlipY = false;
  rig.shell.setupImage(dir / "b.png");
  const Glimmer& v = *rig.shell.viewer;
  EXPECT_TRUE(v.Smooth());
  EXPECT_TRUE(v.BT709());
  EXPECT_FALSE(v.FlipY());
  EXPECT_EQ(v.zoomIdx, 2);
  EXPECT_EQ(v.panX, 0);
  // The first status line of the new viewer already shows the three saved flags, at 1x.
  EXPECT_EQ(rig.status->Text(), dashLine("20x10", "1x", true, true, false));
}

// --- The image list ---------------------------------------------------------

// A rig whose list holds the given names, all in one scratch folder; names
// starting with "broken" are written as undecodable files.
struct ListRig {
  ScratchDir dir;
  // The shell rig is built in the constructor body because it needs the path list, and the paths
  // use dir, which is declared first so it exists by then.
  std::unique_ptr<ShellRig> rig;

  explicit ListRig(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const auto& n : names) {
      // rfind from position 0 only matches at the start, so it is a prefix test for "broken".
      if (n.rfind("broken", 0) == 0)
        test::writeBytes(dir / n, "not an image");
      else
        writePng(dir / n, 4, 4);
      paths.push_back(dir / n);
    }
    rig = std::make_unique<ShellRig>(paths);
    // Only the first path is opened; an empty list leaves the shell with no viewer and no title
    // suffix.
    if (!paths.empty()) rig->shell.setupImage(paths[0]);
  }
  // Takes the file name between " - " and " [" in the title, so "<title> - b.png [png]" gives
  // "b.png"; with no " - " it returns an empty string.
  std::string shown() const {
    const std::string& t = rig->window.Title();
    auto dash = t.find(" - ");
    return dash == std::string::npos ? "" : t.substr(dash + 3, t.find(" [") - dash - 3);
  }
};

TEST(ImageList, NextAndPreviousWrapAround) {
  struct Case {
    std::vector<std::string> list;
    std::string keys;  // N and P steps, in order
    int64_t idx;
    std::string shown;
  };
  const Case cases[] = {
      {{"a.png", "b.png"}, "N", 1, "b.png"},
      {{"a.png", "b.png"}, "NN", 0, "a.png"},
      {{"a.png", "b.png"}, "P", 1, "b.png"},
      {{"a.png", "b.png", "c.png"}, "P", 2, "c.png"},
      {{"a.png", "b.png", "c.png"}, "PP", 1, "b.png"},
      {{"a.png", "b.png", "c.png"}, "NNN", 0, "a.png"},
      {{"a.png", "b.png", "c.png"}, "NNP", 1, "b.png"},
      {{"a.png", "a.png"}, "N", 1, "a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.list) + " " + c.keys);
    ListRig l(c.list);
    // Each key letter calls the shell's step method directly rather than going through a key
    // press.
    for (char k : c.keys) (k == 'N') ? l.rig->shell.showNextImage() : l.rig->shell.showPreviousImage();
    EXPECT_EQ(l.rig->shell.currentIdx, c.idx);
    EXPECT_EQ(l.shown(), c.shown);
    EXPECT_TRUE(l.rig->window.Dialogs().empty());
  }
}

// Two entries for the same file still give a new viewer on each step, at the default zoom, not the
// zoomed one.
TEST(ImageList, SameImageTwiceIsAFreshViewerEachTime) {
  ListRig l({"a.png", "a.png"});
  const auto first = l.rig->shell.viewer;
  l.rig->shell.viewer->ZoomIn();
  l.rig->shell.showNextImage();
  EXPECT_NE(l.rig->shell.viewer, first);
  EXPECT_EQ(l.rig->shell.viewer->zoomIdx, 2);
}

TEST(ImageList, FewerThanTwoPathsDoNothingAtAll) {
  // With zero or one path both keys are ignored: the viewer is not replaced, and the hand-set
  // smooth flag is not saved.
  for (const std::vector<std::string>& list : {std::vector<std::string>{}, std::vector<std::string>{"a.png"}}) {
    SCOPED_TRACE(list.size());
    ListRig l(list);
    const auto viewer = l.rig->shell.viewer;
    if (viewer) {
      viewer->ZoomIn();
      viewer->SetSmooth(true);  // not through a key, so not yet saved
    }
    const std::string title = l.rig->window.Title();
    l.rig->key("N");
    l.rig->key("P");
    EXPECT_EQ(l.rig->shell.viewer, viewer);  // not reloaded
    if (viewer) {
      // 3 is the default index 2 plus the one ZoomIn above, kept because no reload happened.
      EXPECT_EQ(viewer->zoomIdx, 3);
    }
    EXPECT_FALSE(l.rig->shell.savedSmooth);  // settings not saved
    EXPECT_EQ(l.rig->shell.currentIdx, 0);
    EXPECT_EQ(l.rig->window.Title(), title);
    EXPECT_TRUE(l.rig->window.Dialogs().empty());
  }
}

// A failed step still moves currentIdx, but keeps the previous viewer and title; the next step
// goes on from index 1 to 2.
TEST(ImageList, AFailingEntryStillMovesTheIndex) {
  ListRig l({"a.png", "broken.png", "c.png"});
  const auto a = l.rig->shell.viewer;
  l.rig->shell.showNextImage();
  EXPECT_EQ(l.rig->shell.currentIdx, 1);
  EXPECT_EQ(l.rig->dialogMessages(),
            std::vector<std::string>{"Cannot load broken.png: unsupported or corrupt image: image: unknown format"});
  EXPECT_EQ(l.rig->shell.viewer, a);
  EXPECT_EQ(l.shown(), "a.png");
  // The dialog is closed so that the final check sees no dialog left over from the failed step.
  l.rig->closeDialogs();
  l.rig->shell.showNextImage();
  EXPECT_EQ(l.rig->shell.currentIdx, 2);
  EXPECT_EQ(l.shown(), "c.png");
  EXPECT_TRUE(l.rig->window.Dialogs().empty());
}

TEST(ImageList, AllFailingEntriesCycleWithOneErrorPerStep) {
  ListRig l({"broken1.png", "broken2.png"});
  // The constructor's attempt on the first broken entry has already raised one dialog.
  EXPECT_EQ(l.rig->window.Dialogs().size(), 1u);
  EXPECT_EQ(l.rig->shell.viewer, nullptr);
  EXPECT_EQ(l.rig->window.Content(), nullptr);
  for (int i = 1; i <= 4; ++i) {
    l.rig->shell.showNextImage();
    EXPECT_EQ(l.rig->shell.currentIdx, i % 2);
    // One dialog per step on top of the constructor's, so i + 1 after i steps, while the index
    // alternates as i % 2.
    EXPECT_EQ(l.rig->window.Dialogs().size(), static_cast<size_t>(i + 1));
  }
}

TEST(ImageList, AfterAFailedFirstPathNextOpensWithDefaults) {
  ListRig l({"broken.png", "b.png"});
  l.rig->closeDialogs();
  ASSERT_EQ(l.rig->shell.viewer, nullptr);
  // With no viewer there are no settings to carry, so the new viewer starts from the defaults:
  // smooth off, BT.601, flip on.
  l.rig->shell.showNextImage();
  ASSERT_NE(l.rig->shell.viewer, nullptr);
  EXPECT_EQ(l.shown(), "b.png");
  EXPECT_FALSE(l.rig->shell.viewer->Smooth());
  EXPECT_FALSE(l.rig->shell.viewer->BT709());
  EXPECT_TRUE(l.rig->shell.viewer->FlipY());
  // The empty window gains its status bar with the image.
  EXPECT_EQ(l.rig->shell.borderContainer->Bottom(), l.rig->statusBar);
}

TEST(ImageList, StepsCarryTheViewersSettingsButNotZoomOrPan) {
  ListRig l({"a.png", "b.png"});
  Glimmer& a = *l.rig->shell.viewer;
  // The settings are set directly on the viewer, so the shell's saved flags can only change
  // because the step saves them before switching.
  a.SetSmooth(true);  // set directly: the step itself must save them
  a.SetBT709(true);
  a.SetFlipY(false);
  a.ZoomIn();
  a.PanUp();
  l.rig->shell.showNextImage();
  const Glimmer& b = *l.rig->shell.viewer;
  EXPECT_TRUE(b.Smooth());
  EXPECT_TRUE(b.BT709());
  EXPECT_FALSE(b.FlipY());
  EXPECT_EQ(b.zoomIdx, 2);
  EXPECT_EQ(b.panY, 0);
  EXPECT_TRUE(l.rig->shell.savedSmooth);
  EXPECT_TRUE(l.rig->shell.savedBT709);
  EXPECT_FALSE(l.rig->shell.savedFlipY);
}

TEST(ImageList, TheMarkedRegionGoesOnToTheNextImageItFits) {
  ScratchDir dir;
  writePng(dir / "a.png", 4, 4);
  writePng(dir / "b.png", 4, 4);
  writePng(dir / "c.png", 3, 3);
  ShellRig rig({dir / "a.png", dir / "b.png", dir / "c.png"});
  rig.shell.setupImage(dir / "a.png");
  // The region 1..3 fits a 4x4 image but not a 3x3 one.
  const Rect r{1, 1, 3, 3};
  rig.shell.viewer->SetRegion(r);
  rig.shell.showNextImage();
  EXPECT_EQ(rig.shell.viewer->Region(), r);
  rig.shell.showNextImage();  // too small: gone, and not carried further
  EXPECT_FALSE(rig.shell.viewer->Region());
  // Once dropped for not fitting, the region is not remembered for going back either.
  rig.shell.showPreviousImage();
  EXPECT_FALSE(rig.shell.viewer->Region());
}

TEST(ImageList, OpenPathsReplacesTheList) {
  ListRig l({"a.png", "b.png", "c.png"});
  l.rig->shell.showNextImage();
  writePng(l.dir / "x.png", 2, 2);
  test::writeBytes(l.dir / "broken.png", "");

  // Empty: nothing happens, settings not saved either.
  l.rig->shell.viewer->SetSmooth(true);
  // An empty list is ignored entirely: the list, index and saved flags all stay as they were.
  l.rig->shell.openPaths({});
  EXPECT_EQ(l.rig->shell.imgPaths.size(), 3u);
  EXPECT_EQ(l.rig->shell.currentIdx, 1);
  EXPECT_FALSE(l.rig->shell.savedSmooth);

  l.rig->shell.openPaths({l.dir / "x.png", l.dir / "a.png"});
  EXPECT_EQ(l.rig->shell.imgPaths, (std::vector<std::string>{l.dir / "x.png", l.dir / "a.png"}));
  EXPECT_EQ(l.rig->shell.currentIdx, 0);
  EXPECT_EQ(l.shown(), "x.png");
  EXPECT_TRUE(l.rig->shell.viewer->Smooth());  // carried over by the saveSettings it performs

  // A failing first entry: the list stands, the previous image stays.
  l.rig->shell.openPaths({l.dir / "broken.png", l.dir / "c.png"});
  EXPECT_EQ(l.rig->shell.imgPaths, (std::vector<std::string>{l.dir / "broken.png", l.dir / "c.png"}));
  EXPECT_EQ(l.rig->shell.currentIdx, 0);
  EXPECT_EQ(l.shown(), "x.png");
  // The list is replaced even though its first entry fails, with index 0 on the broken file, so
  // the next step goes on to c.png.
  EXPECT_EQ(l.rig->window.Dialogs().size(), 1u);
  l.rig->shell.showNextImage();
  EXPECT_EQ(l.shown(), "c.png");
}

}  // namespace
}  // namespace glimm
