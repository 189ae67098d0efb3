// The window's drop handler: the report and the new image list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "main_support.h"

namespace glimm {
namespace {

using test::fileItem;
using test::ScratchDir;
using test::ShellRig;
using test::writePng;

// The drop reaches the shell through the window's dropped callback. Of three items, the folder and
// the .txt file are listed in one "Drop not opened" dialog, in drop order, and the PNG becomes the
// whole image list and is shown.
TEST(HandleDrop, ReportOfTheExampleDropThenTheImage) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "Photos").c_str(), 0755), 0);
  test::writeBytes(dir / "notes.txt", "text");
  writePng(dir / "a.png", 5, 5);
  ShellRig rig;
  // The callback passes the position and URIs straight to handleDrop, so the window's Drop goes
  // down the same path as any other dropped event.
  rig.window.SetOnDropped([&](tk::Position p, const auto& uris) { rig.shell.handleDrop(p, uris); });
  rig.window.Drop({10, 10}, {fileItem(dir / "Photos"), fileItem(dir / "notes.txt"), fileItem(dir / "a.png")});

  ASSERT_EQ(rig.window.Dialogs().size(), 1u);
  EXPECT_EQ(rig.window.Dialogs()[0]->Title(), "Drop not opened");
  EXPECT_EQ(tk::test::messageOf(rig.window.Dialogs()[0]),
            "2 of 3 dropped item(s) cannot be opened:\n"
            "\n"
            "  Photos (directory, not an image file)\n"
            "  notes.txt (.txt)\n"
            "\n"
            "Supported formats: .jpg .jpeg .png .bmp .gif\n"
            "Drop a file with one of these extensions, or press O to browse.");
  // The accepted items replace the image list rather than joining it, and the first of them is
  // opened at index 0.
  EXPECT_EQ(rig.shell.imgPaths, std::vector<std::string>{dir / "a.png"});
  EXPECT_EQ(rig.shell.currentIdx, 0);
  EXPECT_EQ(rig.window.Title(), test::appTitle() + " - a.png [png]");
}

TEST(HandleDrop, SingleImageOpensWithoutADialog) {
  ScratchDir dir;
  writePng(dir / "UP.JPG", 5, 5);  // PNG data; only the extension is judged
  // The shell starts with two other paths and index 1. A drop of one image replaces both and
  // resets the index to 0.
  ShellRig rig({dir / "old.png", dir / "older.png"});
  rig.shell.currentIdx = 1;
  rig.shell.handleDrop({}, {fileItem(dir / "UP.JPG")});
  EXPECT_TRUE(rig.window.Dialogs().empty());
  EXPECT_EQ(rig.shell.imgPaths, std::vector<std::string>{dir / "UP.JPG"});
  EXPECT_EQ(rig.shell.currentIdx, 0);
  EXPECT_EQ(rig.window.Title(), test::appTitle() + " - UP.JPG [png]");
}

TEST(HandleDrop, NothingAcceptedOnlyReports) {
  ScratchDir dir;
  // A directory whose name ends in .jpg is still refused, and it is reported as a directory rather
  // than by its extension.
  ASSERT_EQ(::mkdir((dir / "album.jpg").c_str(), 0755), 0);
  writePng(dir / "a.png", 5, 5);
  ShellRig rig({dir / "a.png"});
  rig.shell.setupImage(dir / "a.png");
  // Viewer and title are captured to show that a drop with nothing accepted leaves the shown image
  // as it was.
  const auto viewer = rig.shell.viewer;
  const std::string title = rig.window.Title();
  // Absent entries count in the total but get no line.
  rig.shell.handleDrop({}, {nullptr, fileItem(dir / "album.jpg")});
  ASSERT_EQ(rig.window.Dialogs().size(), 1u);
  // rfind at 0 checks only the start of the message. The null entry counts toward the total of 2
  // but adds no line.
  EXPECT_EQ(
      tk::test::messageOf(rig.window.Dialogs()[0])
          .rfind("1 of 2 dropped item(s) cannot be opened:\n\n  album.jpg (directory, not an image file)\n\nSupported",
                 0),
      0u);
  EXPECT_EQ(rig.shell.imgPaths, std::vector<std::string>{dir / "a.png"});
  EXPECT_EQ(rig.shell.viewer, viewer);
  EXPECT_EQ(rig.window.Title(), title);
}

TEST(HandleDrop, MixedDropReportsFirstThenOpensTheList) {
  ScratchDir dir;
  writePng(dir / "one.png", 5, 5);
  // two.gif.png is accepted, because only the final extension is judged.
  writePng(dir / "two.gif.png", 6, 6);
  test::writeBytes(dir / "notes.txt", "text");
  ShellRig rig;
  rig.shell.handleDrop({}, {fileItem(dir / "one.png"), fileItem(dir / "notes.txt"), fileItem(dir / "two.gif.png")});
  ASSERT_EQ(rig.window.Dialogs().size(), 1u);
  // The report is shown before the list opens. N then reaches the second accepted file in drop
  // order, showing the 6-pixel-wide image.
  EXPECT_EQ(tk::test::messageOf(rig.window.Dialogs()[0]).substr(0, 11), "1 of 3 drop");
  EXPECT_EQ(rig.shell.imgPaths, (std::vector<std::string>{dir / "one.png", dir / "two.gif.png"}));
  EXPECT_EQ(rig.shell.viewer->imgW, 5);
  rig.key("N");
  EXPECT_EQ(rig.shell.viewer->imgW, 6);
}

TEST(HandleDrop, LoadErrorOfTheFirstAcceptedFileStandsAboveTheReport) {
  ScratchDir dir;
  test::writeBytes(dir / "broken.png", "");
  writePng(dir / "good.png", 5, 5);
  ShellRig rig;
  // broken.png is empty but is accepted by its extension, so it stays in the list. README, which
  // has no extension, is refused.
  rig.shell.handleDrop({}, {fileItem(dir / "broken.png"), fileItem(dir / "README"), fileItem(dir / "good.png")});
  // Dialogs are kept in opening order: the drop report first, then the load error from opening
  // broken.png.
  ASSERT_EQ(rig.window.Dialogs().size(), 2u);
  EXPECT_EQ(rig.window.Dialogs()[0]->Title(), "Drop not opened");
  EXPECT_EQ(rig.window.Dialogs()[1]->Title(), "Error");
  EXPECT_EQ(rig.shell.imgPaths, (std::vector<std::string>{dir / "broken.png", dir / "good.png"}));
  // The failed load leaves no viewer, yet N still moves on to good.png.
  EXPECT_EQ(rig.shell.viewer, nullptr);
  rig.key("N");
  EXPECT_NE(rig.shell.viewer, nullptr);
}

}  // namespace
}  // namespace glimm
