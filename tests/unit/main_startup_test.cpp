// Start-up's three window states and the objects it builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drop/extensions.h"
#include "imageio/load.h"
#include "main_support.h"

namespace glimm {
namespace {

using test::appTitle;
using test::ScratchDir;

// With no paths, start-up builds the welcome state: the default 1080x720 content size, no viewer
// and no dialog, and a status label holding only dashes for every reading, set in a monospace
// face.
TEST(StartUp, WelcomeStateWithoutPaths) {
  auto ui = buildUi({});
  EXPECT_EQ(ui->app->Id(), appId);
  EXPECT_EQ(ui->window->Title(), appTitle());
  EXPECT_EQ(ui->window->ContentSize(), (tk::Size{1080, 720}));
  EXPECT_TRUE(ui->window->Dialogs().empty());
  EXPECT_EQ(ui->shell->viewer, nullptr);
  EXPECT_EQ(ui->status->Text(),
            "Zoom: 1x | Smooth: OFF | BT.601 | Y^=0 | [-, -] RGB: -- -- -- (---,---,---) YCbCr: -- -- -- "
            "(---,---,---)");
  EXPECT_TRUE(ui->status->Monospace());

  // The status bar: the icon at 18x18, then the label.
  ASSERT_EQ(ui->statusBar->Objects().size(), 2u);
  auto icon = std::dynamic_pointer_cast<tk::ImageObject>(ui->statusBar->Objects()[0]);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->MinSize(), (tk::Size{18, 18}));
  EXPECT_EQ(ui->statusBar->Objects()[1], ui->status);

  // The same icon, decoded once, for the application: the 512x512 PNG built in.
  ASSERT_NE(ui->app->Icon(), nullptr);
  // Icon() is a pointer, so this checks identity: the 18x18 status icon must hold the very image
  // the application uses.
  EXPECT_EQ(icon->Pixels(), ui->app->Icon());
  EXPECT_EQ(ui->app->Icon()->width, 512);
  EXPECT_EQ(ui->app->Icon()->height, 512);

  auto border = std::dynamic_pointer_cast<tk::Border>(ui->window->Content());
  ASSERT_NE(border, nullptr);
  // The window's content is the border the shell keeps, so later changes to the centre go through
  // the shell's own container.
  EXPECT_EQ(border, ui->shell->borderContainer);
  EXPECT_EQ(border->Bottom(), ui->statusBar);
  auto welcome = std::dynamic_pointer_cast<tk::RichText>(border->Center());
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->Markdown(),
            "# Glimm\n\nPress **O** to open an image, or drag an image file onto this window.\n\n"
            "Supported formats: .jpg .jpeg .png .bmp .gif");
  const auto& blocks = welcome->Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].headingLevel, 1);
  EXPECT_EQ(blocks[1].headingLevel, 0);
  bool boldO = false;
  // The second block may be split into several spans; any span that is bold and exactly "O"
  // satisfies the check.
  for (const auto& span : blocks[1].spans) boldO |= span.bold && span.text == "O";
  EXPECT_TRUE(boldO);
}

// An empty first path fails to load, so no content is set and one error dialog opens; the second
// path is not shown in its place.
TEST(StartUp, FailingFirstPathLeavesTheWindowEmpty) {
  auto ui = buildUi({"", "-not-dropped-later"});
  EXPECT_EQ(ui->window->Content(), nullptr);
  EXPECT_EQ(ui->window->Title(), appTitle());
  ASSERT_EQ(ui->window->Dialogs().size(), 1u);
  EXPECT_EQ(tk::test::messageOf(ui->window->Dialogs()[0]),
            "Cannot load .: cannot open file: open : no such file or directory");
  // A failed start still leaves the default content size in place.
  EXPECT_EQ(ui->window->ContentSize(), (tk::Size{1080, 720}));
}

TEST(StartUp, FirstPathShownAndHandlersRegistered) {
  ScratchDir dir;
  test::writePng(dir / "a.png", 7, 7);
  test::writePng(dir / "b.png", 9, 9);
  auto ui = buildUi({dir / "a.png", dir / "b.png"});
  EXPECT_EQ(ui->window->Title(), appTitle() + " - a.png [png]");
  // The first 18 characters show that the image's size, "7x7 | ", is put in front of the zoom text
  // once a file is shown.
  EXPECT_EQ(ui->status->Text().substr(0, 18), "7x7 | Zoom: 1x | S");
  EXPECT_EQ(ui->shell->currentIdx, 0);

  // N shows the next path, and a drop replaces the whole path list with the dropped file and shows
  // it, so both handlers were registered at start-up.
  ui->window->TypeKey({"N"});
  EXPECT_EQ(ui->window->Title(), appTitle() + " - b.png [png]");
  ui->window->Drop({}, {test::fileItem(dir / "a.png")});
  EXPECT_EQ(ui->shell->imgPaths, std::vector<std::string>{dir / "a.png"});
  EXPECT_EQ(ui->window->Title(), appTitle() + " - a.png [png]");
}

}  // namespace
}  // namespace glimm
