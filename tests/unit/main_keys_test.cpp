// The key handler's command table and the open dialog's completion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "drop/extensions.h"
#include "main/keys.h"
#include "main_support.h"
#include "toolkit/file_dialog.h"

namespace glimm {
namespace {

using test::ScratchDir;
using test::ShellRig;
using test::writePng;

// The view fields the key commands change, compared as one value, so a failing case shows all of
// them together.
struct ViewState {
  int64_t zoomIdx;
  double panX, panY;
  bool smooth, bt709, flipY;
  bool operator==(const ViewState&) const = default;
};
ViewState stateOf(const Glimmer& v) { return {v.zoomIdx, v.panX, v.panY, v.smooth, v.bt709, v.flipY}; }
// The shell's remembered flags, which carry over to the next image, checked apart from the
// viewer's own.
struct Saved {
  bool smooth, bt709, flipY;
  bool operator==(const Saved&) const = default;
};
Saved savedOf(const Shell& s) { return {s.savedSmooth, s.savedBT709, s.savedFlipY}; }

// Each case uses a fresh rig on a 100x100 image, so every key starts from zoom index 2, no pan,
// smooth and BT.709 off, and flipY on.
TEST(HandleKey, CommandTableOnTheCurrentViewer) {
  // From a viewer at 1x with no pan and default flags.
  struct Case {
    std::string key;
    ViewState after;
    Saved saved;
  };
  // + and = step the zoom index up by one and - steps it down. Up and Left add 50 to panY and
  // panX, and Down and Right subtract 50. S, T and Y toggle the viewer flag and its saved copy
  // together.
  const Case cases[] = {
      {"+", {3, 0, 0, false, false, true}, {false, false, true}},
      {"=", {3, 0, 0, false, false, true}, {false, false, true}},
      {"-", {1, 0, 0, false, false, true}, {false, false, true}},
      {"Up", {2, 0, 50, false, false, true}, {false, false, true}},
      {"Down", {2, 0, -50, false, false, true}, {false, false, true}},
      {"Left", {2, 50, 0, false, false, true}, {false, false, true}},
      {"Right", {2, -50, 0, false, false, true}, {false, false, true}},
      {"S", {2, 0, 0, true, false, true}, {true, false, true}},
      {"T", {2, 0, 0, false, true, true}, {false, true, true}},
      {"Y", {2, 0, 0, false, false, false}, {false, false, false}},
      // Not commands: names are matched exactly.
      {"s", {2, 0, 0, false, false, true}, {false, false, true}},
      {"", {2, 0, 0, false, false, true}, {false, false, true}},
      {"Space", {2, 0, 0, false, false, true}, {false, false, true}},
      {"KP_Add", {2, 0, 0, false, false, true}, {false, false, true}},
      {"1", {2, 0, 0, false, false, true}, {false, false, true}},
  };
  ScratchDir dir;
  writePng(dir / "a.png", 100, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE("key '" + c.key + "'");
    ShellRig rig;
    rig.shell.setupImage(dir / "a.png");
    rig.key(c.key);
    EXPECT_EQ(stateOf(*rig.shell.viewer), c.after);
    EXPECT_EQ(savedOf(rig.shell), c.saved);
    // No key here opens a dialog, whether or not it is a command.
    EXPECT_TRUE(rig.window.Dialogs().empty());
  }
}

TEST(HandleKey, ResetAndTogglesBackAreRemembered) {
  ScratchDir dir;
  writePng(dir / "a.png", 100, 100);
  ShellRig rig;
  rig.shell.setupImage(dir / "a.png");
  // After two zooms and two pans, 0 returns to index 2 and the origin without touching the flags.
  for (const char* k : {"+", "+", "Left", "Down", "0"}) rig.key(k);
  EXPECT_EQ(stateOf(*rig.shell.viewer), (ViewState{2, 0, 0, false, false, true}));
  // Each toggle pressed twice returns its saved flag to the start.
  for (const char* k : {"S", "T", "Y", "S", "T", "Y"}) rig.key(k);
  EXPECT_EQ(savedOf(rig.shell), (Saved{false, false, true}));
  // Held "+" stops at the top of the ladder.
  for (int i = 0; i < 20; ++i) rig.key("+");
  // Twenty presses from index 2 stop at 13, and further presses keep it there.
  EXPECT_EQ(rig.shell.viewer->zoomIdx, 13);
}

TEST(HandleKey, WithoutAViewerOnlyOpenNextAndPreviousAct) {
  ShellRig rig;
  // With no image shown, every viewer key and N and P change nothing and open no dialog; only O
  // shows one.
  for (const char* k : {"+", "=", "-", "0", "S", "T", "Y", "Up", "Down", "Left", "Right", "N", "P"}) rig.key(k);
  EXPECT_EQ(rig.shell.viewer, nullptr);
  EXPECT_EQ(savedOf(rig.shell), (Saved{false, false, true}));
  EXPECT_TRUE(rig.window.Dialogs().empty());
  EXPECT_EQ(rig.window.Content(), nullptr);
  rig.key("O");
  EXPECT_EQ(rig.window.Dialogs().size(), 1u);
}

TEST(HandleKey, FullScreenAndKeyListWithOrWithoutAnImage) {
  ScratchDir dir;
  // The images are 1100 pixels wide, so their first zoom is index 1 rather than the 2 a 100x100
  // image gets.
  writePng(dir / "a.png", 1100, 30);
  writePng(dir / "b.png", 1100, 30);
  for (bool image : {false, true}) {
    SCOPED_TRACE(image ? "with an image" : "before any image");
    ShellRig rig({dir / "a.png", dir / "b.png"});
    if (image) rig.shell.setupImage(dir / "a.png");
    const auto content = rig.window.Content();
    rig.key("F");
    EXPECT_TRUE(rig.window.FullScreen());
    rig.key("H");
    // H puts a KeyList overlay on the window; the cast is null for any other kind of overlay.
    auto list = std::dynamic_pointer_cast<tk::KeyList>(rig.window.Overlay());
    ASSERT_NE(list, nullptr);
    // The list is the table's: its sections in order, every entry once.
    std::vector<std::string> got, want;
    // Each shown entry is flattened to "title: key text", so order, count and wording are compared
    // with the table in one check.
    for (const auto& s : list->Sections())
      for (const auto& e : s.entries) got.push_back(s.title + ": " + e.key + " " + e.text);
    for (const KeyListEntry& e : keyListEntries())
      want.push_back(std::string(sectionTitle(e.section)) + ": " + std::string(e.tag) + " " + std::string(e.text));
    EXPECT_EQ(got, want);
    EXPECT_EQ(list->Sections().size(), 3u);
    // Centred on the initial window, it stays clear of the status bar.
    EXPECT_LE(list->SizeWithin(tk::initialContentSize).h, tk::initialContentSize.h - 2 * tk::theme::statusBarHeight());
    // Neither touches the view; the next image's first zoom keeps the 1080x684 rule.
    EXPECT_EQ(rig.window.Content(), content);
    if (image) {
      EXPECT_EQ(stateOf(*rig.shell.viewer), (ViewState{1, 0, 0, false, false, true}));
      rig.key("N");
      EXPECT_EQ(rig.shell.viewer->zoomIdx, 1);
      // The overlay stays open across N, and the new image again starts at index 1.
      EXPECT_NE(rig.window.Overlay(), nullptr);
    }
    rig.key("h");  // names are capitals: not a command
    // A second H closes the overlay, and a second F leaves full screen.
    rig.key("H");
    EXPECT_EQ(rig.window.Overlay(), nullptr);
    rig.key("F");
    EXPECT_FALSE(rig.window.FullScreen());
    EXPECT_TRUE(rig.window.Dialogs().empty());
  }
}

TEST(HandleKey, TogglesTravelToTheNextImage) {
  ScratchDir dir;
  writePng(dir / "a.png", 10, 10);
  writePng(dir / "b.png", 10, 10);
  ShellRig rig({dir / "a.png", dir / "b.png"});
  rig.shell.setupImage(dir / "a.png");
  // Smooth and BT.709 travel to b.png, but the + zoom does not: b opens at index 2.
  rig.key("S");
  rig.key("T");
  rig.key("+");
  rig.key("N");
  EXPECT_EQ(rig.shell.currentIdx, 1);
  EXPECT_EQ(stateOf(*rig.shell.viewer), (ViewState{2, 0, 0, true, true, true}));
  EXPECT_EQ(rig.status->Text().substr(0, 45), "10x10 | Zoom: 1x | Smooth: ON | BT.709 | Y^=0");
  rig.key("P");
  EXPECT_EQ(rig.shell.currentIdx, 0);
}

TEST(HandleKey, KKeepsTheReferenceAcrossNextImageAndForgetsItAgain) {
  ScratchDir dir;
  writePng(dir / "a.png", 10, 10, 200, 0, 0);
  writePng(dir / "b.png", 10, 10, 0, 0, 200);
  ShellRig rig({dir / "a.png", dir / "b.png"});
  // With no viewer, K keeps nothing and X does nothing.
  rig.key("K");
  rig.key("X");  // no viewer: nothing
  EXPECT_EQ(rig.shell.reference, nullptr);
  rig.shell.setupImage(dir / "a.png");
  // Renders 100x100 and reads the RGB of the centre pixel, at 4 bytes per pixel, to tell red a.png
  // from blue b.png.
  auto centre = [&] {
    const Image f = rig.shell.viewer->generateImage(100, 100);
    const uint8_t* p = f.row(50) + 50 * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  rig.key("X");  // no reference: nothing
  EXPECT_FALSE(rig.shell.viewer->Flipped());
  rig.key("K");
  const PicturePtr kept = rig.shell.viewer->picture();
  EXPECT_EQ(rig.shell.reference, kept);
  rig.key("+");
  rig.key("N");
  EXPECT_EQ(rig.shell.reference, kept);
  EXPECT_EQ(rig.shell.viewer->Reference(), kept);
  // + was pressed before N, but the zoom does not travel with the reference.
  EXPECT_EQ(rig.shell.viewer->zoomIdx, defaultZoomIdx) << "the zoom travelled";
  EXPECT_EQ(centre(), (std::vector<int>{0, 0, 200}));
  // X shows the kept red picture in place of b, and a second X brings b back; the title stays b's
  // throughout.
  rig.key("X");
  EXPECT_EQ(centre(), (std::vector<int>{200, 0, 0}));
  const std::string title = rig.window.Title();
  rig.key("X");
  EXPECT_EQ(centre(), (std::vector<int>{0, 0, 200}));
  EXPECT_EQ(rig.window.Title(), title);
  rig.key("X");
  // X leaves the reference shown, then K drops the reference, and b's blue is seen again.
  rig.key("K");  // forgotten: the flip ends with it
  EXPECT_EQ(rig.shell.reference, nullptr);
  EXPECT_EQ(rig.shell.viewer->Reference(), nullptr);
  EXPECT_EQ(centre(), (std::vector<int>{0, 0, 200}));
  rig.key("P");
  // After the reference is forgotten, going back to a does not restore it.
  EXPECT_EQ(rig.shell.viewer->Reference(), nullptr);
}

// D and its gain travel with the kept reference to the next image; with the
// inspector on, the metrics line sits between the inspector line and the
// status bar; J says so when nothing differs.
TEST(HandleKey, DifferenceTravelsShowsItsMetricsLineAndJSaysWhenEqual) {
  ScratchDir dir;
  writePng(dir / "a.png", 10, 10, 200, 0, 0);
  // b differs from a by 1 in red on every pixel. Only PSNR R is finite, and all 100 pixels differ.
  writePng(dir / "b.png", 10, 10, 201, 0, 0);
  ShellRig rig({dir / "a.png", dir / "b.png"});
  rig.shell.setupImage(dir / "a.png");
  rig.key("D");  // no reference: nothing
  EXPECT_EQ(rig.shell.viewer->Difference(), DiffMode::Off);
  rig.key("K");
  // With the reference equal to the shown image, J reports that in a dialog, which is closed
  // before going on.
  rig.key("J");
  EXPECT_EQ(rig.dialogMessages(), std::vector<std::string>{"The image and the kept reference hold the same samples."});
  rig.closeDialogs();
  rig.key("N");
  rig.key("D");
  // ] doubles the gain, which the inspector line reads as "difference x2".
  rig.key("]");
  rig.key("I");
  // Follows the nested Borders from the outside in, taking each one's bottom bar, so the list runs
  // from the outermost bar inward.
  auto bars = [&] {
    std::vector<std::shared_ptr<tk::CanvasObject>> out;
    auto at = std::dynamic_pointer_cast<tk::Border>(rig.shell.borderContainer);
    for (; at; at = std::dynamic_pointer_cast<tk::Border>(at->Center())) out.push_back(at->Bottom());
    return out;
  };
  using Bars = std::vector<std::shared_ptr<tk::CanvasObject>>;
  EXPECT_EQ(bars(), (Bars{rig.statusBar, rig.shell.metricsLine, rig.shell.inspectorBar}));
  EXPECT_EQ(
      rig.shell.metricsLine->Text(),
      "PSNR R 48.13 G inf B inf A inf all 54.15 dB, max diff 1 at 0,9, 100 pixels differ (100.00%), SSIM 0.99999");
  EXPECT_EQ(rig.shell.inspectorImage->Text(), "difference x2");
  EXPECT_TRUE(rig.shell.viewer->NextDifference()) << "b's pixels differ from a's";
  // On a, the difference mode is kept but the gain is back at 1, and nothing differs from the
  // reference.
  rig.key("P");  // a again, against itself
  EXPECT_EQ(rig.shell.viewer->Difference(), DiffMode::Absolute);
  EXPECT_EQ(rig.shell.viewer->Options().diffGain, 1);
  EXPECT_FALSE(rig.shell.viewer->NextDifference());
  rig.key("D");
  rig.key("D");
  // After two more D presses the metrics line is gone, leaving the status and inspector bars.
  EXPECT_EQ(bars(), (Bars{rig.statusBar, rig.shell.inspectorBar}));
}

TEST(HandleKey, EachOOpensANewFilteredDialog) {
  ShellRig rig;
  rig.key("O");
  rig.key("O");
  ASSERT_EQ(rig.window.Dialogs().size(), 2u);
  EXPECT_NE(rig.window.Dialogs()[0], rig.window.Dialogs()[1]);
  // Every O opens a separate dialog, each filtered to supportedExts.
  for (const auto& d : rig.window.Dialogs()) {
    auto* fd = dynamic_cast<tk::FileOpenDialog*>(d.get());
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->Filter(), supportedExts);
  }
}

// The dialog's three outcomes, driven through a real dialog.
class OpenDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // a and b are in the list, x.png is outside it, and bad.gif holds only a GIF signature.
    writePng(dir_ / "a.png", 10, 10);
    writePng(dir_ / "b.png", 10, 10);
    writePng(dir_ / "x.png", 30, 20);
    test::writeBytes(dir_ / "bad.gif", "GIF89a");
    rig_ = std::make_unique<ShellRig>(std::vector<std::string>{dir_ / "a.png", dir_ / "b.png"});
    rig_->shell.setupImage(dir_ / "a.png");
    // Flags changed without a key, so only a saveSettings records them.
    rig_->shell.viewer->SetSmooth(true);
    rig_->shell.viewer->SetFlipY(false);
  }
  // Held like the backend holds a dialog while driving it: the window's list
  // drops its reference when the dialog closes.
  std::shared_ptr<tk::FileOpenDialog> openDialog() {
    rig_->key("O");
    auto d = std::dynamic_pointer_cast<tk::FileOpenDialog>(rig_->window.Dialogs().back());
    // Points the dialog at the scratch folder, so Choose can name files by their plain names.
    d->OpenFolder(dir_.path());
    return d;
  }

  ScratchDir dir_;
  std::unique_ptr<ShellRig> rig_;
};

TEST_F(OpenDialog, StartsInTheFolderOfTheImageOnScreen) {
  // The doubled slash checks that the dialog's folder is the resolved folder of the image on
  // screen.
  rig_->shell.setupImage(std::string(dir_.path()) + "//b.png");
  rig_->key("O");
  auto d = std::dynamic_pointer_cast<tk::FileOpenDialog>(rig_->window.Dialogs().back());
  EXPECT_EQ(d->Folder(), tk::ResolvePath("/", dir_.path()));
  EXPECT_EQ(d->Places().back().label, "Folder of b.png");
  d->Cancel();
}

TEST_F(OpenDialog, CancelChangesNothing) {
  const auto viewer = rig_->shell.viewer;
  // Cancel neither loads nor saves, so the flags set in SetUp stay unsaved.
  openDialog()->Cancel();
  EXPECT_TRUE(rig_->window.Dialogs().empty());
  EXPECT_EQ(rig_->shell.viewer, viewer);
  EXPECT_EQ(savedOf(rig_->shell), (Saved{false, false, true}));
}

TEST_F(OpenDialog, ChosenFileOpensOutsideTheList) {
  // x.png opens but is not added to the list. The list size and index stay, so N goes to b.png.
  // Choosing a file saves the viewer's flags.
  openDialog()->Choose("x.png");
  EXPECT_TRUE(rig_->window.Dialogs().empty());
  EXPECT_EQ(rig_->shell.viewer->imgW, 30);
  EXPECT_EQ(rig_->window.Title(), test::appTitle() + " - x.png [png]");
  EXPECT_EQ(stateOf(*rig_->shell.viewer), (ViewState{2, 0, 0, true, false, false}));
  EXPECT_EQ(savedOf(rig_->shell), (Saved{true, false, false}));
  EXPECT_EQ(rig_->shell.imgPaths.size(), 2u);
  EXPECT_EQ(rig_->shell.currentIdx, 0);
  rig_->key("N");
  EXPECT_EQ(rig_->window.Title(), test::appTitle() + " - b.png [png]");
}

TEST_F(OpenDialog, UndecodableChoiceIsReportedBySetupImage) {
  const auto viewer = rig_->shell.viewer;
  // The error dialog comes from setupImage's load. The settings were already saved by then, and
  // the old viewer stays.
  openDialog()->Choose("bad.gif");
  ASSERT_EQ(rig_->window.Dialogs().size(), 1u);
  EXPECT_EQ(rig_->window.Dialogs()[0]->Title(), "Error");
  EXPECT_EQ(
      tk::test::messageOf(rig_->window.Dialogs()[0]).rfind("Cannot load bad.gif: unsupported or corrupt image: ", 0),
      0u);
  EXPECT_EQ(rig_->shell.viewer, viewer);
  EXPECT_EQ(savedOf(rig_->shell), (Saved{true, false, false}));  // taken before loading
}

TEST_F(OpenDialog, ReaderErrorIsShownAndNothingSaved) {
  const auto viewer = rig_->shell.viewer;
  // With no reader and an error string, the error is shown with its first letter capitalised, and
  // nothing is saved.
  rig_->shell.onFileChosen(nullptr, "open /x/y.png: permission denied");
  EXPECT_EQ(rig_->dialogMessages(), std::vector<std::string>{"Open /x/y.png: permission denied"});
  EXPECT_EQ(rig_->window.Dialogs()[0]->Title(), "Error");
  EXPECT_EQ(rig_->shell.viewer, viewer);
  EXPECT_EQ(savedOf(rig_->shell), (Saved{false, false, true}));
}

TEST_F(OpenDialog, ReaderIsClosedAndThePathReadAgain) {
  const std::string path = dir_ / "x.png";
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Wraps an open descriptor in a ReadCloser. Afterwards fcntl fails on it, showing it was closed,
  // and the image is loaded from the path.
  auto rc = std::make_unique<tk::ReadCloser>(fd, tk::URI{"file", "x.png", path, "file://" + path});
  rig_->shell.onFileChosen(std::move(rc), std::nullopt);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed
  EXPECT_EQ(rig_->shell.viewer->imgW, 30);
}

}  // namespace
}  // namespace glimm
