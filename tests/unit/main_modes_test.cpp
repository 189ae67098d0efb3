// The inspector line, values, checkerboard and exposure keys in the shell:
// the window's layout with and without the inspector line, and the modes
// carried to the next image.
#include <gtest/gtest.h>

#include "color/exposure.h"
#include "main_support.h"
#include "toolkit/theme.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::setOption;

using test::ScratchDir;
using test::ShellRig;
using test::writePng;

// The viewer's place in the window's content: directly above the status bar,
// or above the inspector line, which is above the status bar.
bool inspectorShown(const Shell& s) {
  EXPECT_EQ(s.borderContainer->Bottom(), s.statusBar);
  if (s.borderContainer->Center() == s.viewer) return false;
  auto inner = std::dynamic_pointer_cast<tk::Border>(s.borderContainer->Center());
  EXPECT_TRUE(inner && inner->Bottom() == s.inspectorBar && inner->Center() == s.viewer);
  return true;
}

TEST(Modes, InspectorLineBetweenTheViewAndTheStatusBarWhichKeepsItsPlace) {
  ScratchDir dir;
  writePng(dir / "a.png", 10, 10, 255, 128, 0);
  ShellRig rig;
  rig.shell.setupImage(dir / "a.png");
  EXPECT_FALSE(inspectorShown(rig.shell));
  const std::string status = rig.status->Text();
  rig.key("I");
  EXPECT_TRUE(rig.shell.savedOptions.inspector);
  ASSERT_TRUE(inspectorShown(rig.shell));
  EXPECT_EQ(rig.window.Content(), rig.shell.borderContainer);
  EXPECT_EQ(rig.status->Text(), status);
  EXPECT_EQ(rig.shell.inspectorValues->Text(), "8-bit RGBA -- -- -- -- (- - - -)");
  EXPECT_EQ(rig.shell.inspectorImage->Text(), "png 10x10 RGBA 8-bit integer");

  rig.shell.borderContainer->Resize({1080, 720});
  EXPECT_EQ(rig.statusBar->position(), (tk::Position{0, 684}));
  EXPECT_EQ(rig.shell.viewer->size(), (tk::Size{1080, 648}));
  EXPECT_EQ(rig.shell.inspectorBar->size(), (tk::Size{1080, 36}));
  // The image's description at the right end.
  EXPECT_EQ(rig.shell.inspectorImage->position().x + rig.shell.inspectorImage->size().w, 1080);

  // The pointer on pixel (3, 2), which the 1080 x 648 view centres at (535, 319).
  rig.shell.viewer->generateImage(1080, 648);
  rig.shell.viewer->MouseIn({{538.5f, 321.5f}});
  EXPECT_EQ(rig.shell.inspectorValues->Text(), "8-bit RGBA FF 80 00 FF (255 128 0 255)");
  EXPECT_EQ(rig.status->Text().substr(rig.status->Text().find('[')),
            "[3,7] RGB: FF 80 00 (255,128,0) YCbCr: 97 2B CA (151,43,202)");

  rig.key("I");
  EXPECT_FALSE(rig.shell.savedOptions.inspector);
  EXPECT_FALSE(inspectorShown(rig.shell));
  rig.shell.borderContainer->Resize({1080, 720});
  EXPECT_EQ(rig.shell.viewer->size(), (tk::Size{1080, 684}));
  EXPECT_EQ(rig.statusBar->position(), (tk::Position{0, 684}));
}

TEST(Modes, EveryModeAndTheExposureTravelToTheNextImage) {
  ScratchDir dir;
  writePng(dir / "a.png", 10, 10);
  writePng(dir / "b.png", 20, 10);
  ShellRig rig({dir / "a.png", dir / "b.png"});
  rig.shell.setupImage(dir / "a.png");
  for (const char* k : {"I", "V", "A", "]", "["}) rig.key(k);
  EXPECT_TRUE(rig.shell.savedOptions.inspector && rig.shell.savedOptions.values && rig.shell.savedOptions.checks);
  EXPECT_EQ(rig.shell.viewer->Options().exposure, 0);       // an 8-bit image ignores [ and ]
  setOption(*rig.shell.viewer, &ViewOptions::exposure, 4);  // as a float image would have it
  rig.key("N");
  const Glimmer& b = *rig.shell.viewer;
  EXPECT_EQ(b.imgW, 20);
  EXPECT_TRUE(b.Options().inspector && b.Options().values && b.Options().checks);
  EXPECT_EQ(b.Options().exposure, 4);
  EXPECT_TRUE(inspectorShown(rig.shell));
  EXPECT_EQ(rig.shell.inspectorImage->Text(), "png 20x10 RGBA 8-bit integer");
  for (const char* k : {"I", "V", "A"}) rig.key(k);
  rig.key("P");
  EXPECT_FALSE(rig.shell.viewer->Options().inspector || rig.shell.viewer->Options().values ||
               rig.shell.viewer->Options().checks);
  EXPECT_FALSE(inspectorShown(rig.shell));
  EXPECT_EQ(rig.shell.viewer->Options().exposure, 4);
}

// A 2 x 1 RGB float map, little-endian, rows from the bottom up.
void writePfm(const std::string& path, const float (&v)[6]) {
  std::string data = "PF\n2 1\n-1.0\n";
  data.append(reinterpret_cast<const char*>(v), sizeof v);
  test::writeBytes(path, data);
}

TEST(Modes, ExposureOfAFloatFileCarriedThroughAnIntegerOne) {
  ScratchDir dir;
  writePfm(dir / "a.pfm", {0.0625f, 0.125f, 0.25f, 2, 0.125f, 0});
  writePng(dir / "b.png", 4, 4);
  ShellRig rig({dir / "a.pfm", dir / "b.png"});
  rig.shell.setupImage(dir / "a.pfm");
  rig.key("I");
  EXPECT_EQ(rig.shell.inspectorImage->Text(), "pfm 2x1 RGB 32-bit float");
  const uint8_t* px = rig.shell.viewer->nrgba().pixels.data();
  EXPECT_EQ(px[0], exposedByte(0.0625f, 0));
  for (const char* k : {"]", "]", "]", "["}) rig.key(k);
  EXPECT_EQ(rig.shell.inspectorImage->Text(), "pfm 2x1 RGB 32-bit float exposure +2");
  px = rig.shell.viewer->nrgba().pixels.data();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(px[i], exposedByte(std::array{0.0625f, 0.125f, 0.25f}[i], 2)) << i;
  EXPECT_EQ(px[4], 255);  // 2 * 4 clamps to 1
  rig.key("N");           // the PNG ignores it and keeps it
  EXPECT_EQ(rig.shell.inspectorImage->Text(), "png 4x4 RGBA 8-bit integer");
  rig.key("]");
  rig.key("N");
  EXPECT_EQ(rig.shell.viewer->Options().exposure, 2);
  EXPECT_EQ(rig.shell.inspectorImage->Text(), "pfm 2x1 RGB 32-bit float exposure +2");
  EXPECT_EQ(rig.shell.viewer->nrgba().pixels.data()[0], exposedByte(0.0625f, 2));
  // The status line reads the raster as drawn.
  rig.shell.viewer->generateImage(1080, 648);
  rig.shell.viewer->MouseIn({{539.5f, 323.5f}});
  EXPECT_EQ(rig.shell.inspectorValues->Text(), "32-bit float RGB 0.0625 0.125 0.25");
  EXPECT_NE(rig.status->Text().find("RGB: 89 BC FF"), std::string::npos) << rig.status->Text();
}

TEST(Modes, KeysWithoutAViewerDoNothing) {
  ShellRig rig;
  for (const char* k : {"I", "V", "A", "[", "]"}) rig.key(k);
  EXPECT_EQ(rig.shell.viewer, nullptr);
  EXPECT_EQ(rig.window.Content(), nullptr);
  EXPECT_FALSE(rig.shell.savedOptions.inspector || rig.shell.savedOptions.values || rig.shell.savedOptions.checks);
  EXPECT_EQ(rig.shell.savedOptions.exposure, 0);
}

}  // namespace
}  // namespace glimm
