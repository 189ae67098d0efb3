// The first image's load started early and handed to setupImage: taken for
// its path only and once, with the same outcome a load on the spot has, and
// with the load's own progress for the busy window to show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/first_load.h"
#include "main_support.h"
#include "toolkit/platform.h"

namespace glimm {
namespace {

using test::appTitle;
using test::ScratchDir;
using test::ShellRig;
using test::writePng;

// Runs busy work on the spot, as the null backend does, and remembers which
// progress the window would have shown.
class RecordingBackend : public tk::Backend {
 public:
  std::string ConnectDisplay() override { return "no display"; }
  std::string ShowAndRun(tk::Window&) override { return "no display"; }
  void RunBusy(tk::Window&, const std::function<void()>& work, const Progress& progress) override {
    shown.push_back(&progress);
    work();
  }
  std::vector<uint8_t> DisplayProfile() override { return {}; }
  void Wake() override {}
  std::vector<const Progress*> shown;
};

struct WithBackend {
  RecordingBackend backend;
  WithBackend() { tk::UseBackend(backend); }
  ~WithBackend() { tk::UseBackend(tk::NullBackend()); }
};

TEST(FirstLoad, TakenForItsPathOnceWithItsProgress) {
  ScratchDir dir;
  writePng(dir / "a.png", 7, 7);
  WithBackend rig;
  ShellRig shell({dir / "a.png"});
  shell.shell.firstLoad = std::make_unique<FirstLoad>(dir / "a.png");
  const Progress* early = &shell.shell.firstLoad->progress();
  shell.shell.setupImage(dir / "a.png");
  EXPECT_EQ(shell.window.Title(), appTitle() + " - a.png [png]");
  ASSERT_NE(shell.shell.viewer, nullptr);
  EXPECT_EQ(shell.shell.viewer->imgW, 7);
  EXPECT_EQ(shell.shell.firstLoad, nullptr);
  ASSERT_EQ(rig.backend.shown.size(), 1u);
  EXPECT_EQ(rig.backend.shown[0], early);

  // Used: the next open of the same path reads the file as it is now.
  writePng(dir / "a.png", 9, 9);
  shell.shell.setupImage(dir / "a.png");
  EXPECT_EQ(shell.shell.viewer->imgW, 9);
  ASSERT_EQ(rig.backend.shown.size(), 2u);
  EXPECT_NE(rig.backend.shown[1], early);
}

TEST(FirstLoad, AnotherPathFirstLoadsThatPathAndDropsTheEarlyOne) {
  ScratchDir dir;
  writePng(dir / "a.png", 7, 7);
  writePng(dir / "b.png", 9, 9);
  ShellRig shell;
  shell.shell.firstLoad = std::make_unique<FirstLoad>(dir / "a.png");
  shell.shell.setupImage(dir / "b.png");
  EXPECT_EQ(shell.window.Title(), appTitle() + " - b.png [png]");
  EXPECT_EQ(shell.shell.viewer->imgW, 9);
  EXPECT_EQ(shell.shell.firstLoad, nullptr);
  shell.shell.setupImage(dir / "a.png");
  EXPECT_EQ(shell.shell.viewer->imgW, 7);
}

// An early load that fails reports exactly what a load on the spot reports,
// in one dialog, and changes nothing else.
TEST(FirstLoad, FailuresReadAsALoadOnTheSpot) {
  ScratchDir dir;
  test::writeBytes(dir / "text.png", "not an image");
  for (const std::string name : {"missing.png", "text.png"}) {
    SCOPED_TRACE(name);
    ShellRig onTheSpot, early;
    onTheSpot.shell.setupImage(dir / name);
    early.shell.firstLoad = std::make_unique<FirstLoad>(dir / name);
    early.shell.setupImage(dir / name);
    ASSERT_EQ(early.dialogMessages().size(), 1u);
    EXPECT_EQ(early.dialogMessages(), onTheSpot.dialogMessages());
    EXPECT_EQ(early.window.Content(), nullptr);
    EXPECT_EQ(early.window.Title(), appTitle());
    EXPECT_EQ(early.shell.viewer, nullptr);
  }
}

TEST(FirstLoad, StartUpShowsTheEarlyLoadOfTheFirstPath) {
  ScratchDir dir;
  writePng(dir / "a.png", 7, 7);
  writePng(dir / "b.png", 9, 9);
  WithBackend rig;
  EarlyWork early;
  early.firstLoad = std::make_unique<FirstLoad>(dir / "a.png");
  const Progress* progress = &early.firstLoad->progress();
  auto ui = buildUi({dir / "a.png", dir / "b.png"}, std::move(early));
  EXPECT_EQ(ui->window->Title(), appTitle() + " - a.png [png]");
  EXPECT_EQ(ui->status->Text().substr(0, 18), "7x7 | Zoom: 1x | S");
  ASSERT_EQ(rig.backend.shown.size(), 1u);
  EXPECT_EQ(rig.backend.shown[0], progress);
  EXPECT_EQ(ui->shell->firstLoad, nullptr);
}

}  // namespace
}  // namespace glimm
