// The kept reference in the view: the flip draws the reference with this
// view's zoom, pan and modes, the status line stays the current image's, the
// inspector line reads and names the reference, and forgetting it ends the flip.
#include <gtest/gtest.h>

#include "viewer/glimmer.h"
#include "viewer/inspector.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::setOption;

using test::drawFrameOf;
using test::Lines;
using test::randomImage;
using test::rasterOf;

// Compares pixel bytes over a's length once the sizes agree, so two frames match only when every
// byte does.
bool sameFrame(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height &&
         std::equal(a.pixels.data(), a.pixels.data() + a.pixels.size(), b.pixels.data());
}

TEST(Reference, FlipDrawsTheReferenceInThisViewAndBack) {
  struct Case {
    const char* name;
    void (*setUp)(Glimmer&);
  };
  // Each setup runs on both viewers, so the reference's own viewer yields exactly the frame the
  // flip must show, including smoothing and checkerboard.
  const Case cases[] = {
      {"first zoom", [](Glimmer&) {}},
      {"zoomed in and panned", [](Glimmer& g) { g.ZoomIn(), g.ZoomIn(), g.PanLeft(), g.PanUp(); }},
      {"smooth and checks",
       [](Glimmer& g) { g.ZoomIn(), g.SetSmooth(true), setOption(g, &ViewOptions::checks, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cur = NewViewer(randomImage(40, 30, 1));
    auto ref = NewViewer(randomImage(40, 30, 2));
    drawFrameOf(*cur, 200, 150);
    c.setUp(*cur);
    const Image own = cur->generateImage(200, 150);
    // The reference's own viewer given the same view: the flip's frame.
    c.setUp(*ref);
    const Image want = ref->generateImage(200, 150);
    // The two random images must differ on screen, or the flip checks below would pass without
    // ever showing the reference.
    ASSERT_FALSE(sameFrame(own, want));

    cur->SetReference(ref->picture());
    EXPECT_TRUE(sameFrame(cur->generateImage(200, 150), own)) << "keeping a reference changes the view";
    cur->ToggleFlip();
    EXPECT_TRUE(sameFrame(cur->generateImage(200, 150), want));
    cur->ToggleFlip();
    EXPECT_TRUE(sameFrame(cur->generateImage(200, 150), own));
    cur->ToggleFlip();
    // Forgetting the reference while flipped must end the flip and bring back the current image's
    // frame.
    cur->SetReference(nullptr);
    EXPECT_FALSE(cur->Flipped());
    EXPECT_TRUE(sameFrame(cur->generateImage(200, 150), own));
  }
}

TEST(Reference, FlipWithoutAReferenceDoesNothing) {
  auto g = NewViewer(randomImage(8, 8, 3));
  drawFrameOf(*g, 100, 100);
  // Without a reference the toggle leaves the flag false and requests no frame.
  g->ToggleFlip();
  EXPECT_FALSE(g->Flipped());
  EXPECT_FALSE(rasterOf(*g).dirty());
}

TEST(Reference, StatusLineStaysTheCurrentImagesInspectorReadsTheReference) {
  Image a = randomImage(4, 4, 4, true), b = randomImage(4, 4, 5, true);
  auto cur = NewViewer(std::move(a), {"png"});
  auto ref = NewViewer(std::move(b), {"qoi"});
  drawFrameOf(*cur, 100, 100);
  drawFrameOf(*ref, 100, 100);
  cur->MouseIn({{50.5f, 49.7f}});
  ref->MouseIn({{50.5f, 49.7f}});
  Lines lines;
  lines.attach(*cur);
  setOption(*cur, &ViewOptions::inspector, true);
  std::vector<InspectorLine> sent;
  // A null line means the inspector is off and is recorded as "off", so every callback leaves an
  // entry.
  cur->SetInspectorCallback([&](const InspectorLine* l) { sent.push_back(l ? *l : InspectorLine{"off", ""}); });
  // Each viewer's own inspector line, read before any reference is kept, is the baseline: the
  // current one for before the flip, the reference's for after.
  const InspectorLine own = *inspectorLine(*cur);
  const InspectorLine refLine = *inspectorLine(*ref);

  cur->SetReference(ref->picture());
  ASSERT_FALSE(lines.got.empty());
  const std::string status = lines.got.back();
  EXPECT_NE(status.find("[2,2] RGB"), std::string::npos);
  EXPECT_EQ(inspectorLine(*cur)->values, own.values);
  // Before flipping, the inspector still reads the current pixels; the image label only gains the
  // note that a reference is kept.
  EXPECT_EQ(inspectorLine(*cur)->image, "png 4x4 RGBA 8-bit integer | reference kept");
  cur->ToggleFlip();
  ASSERT_FALSE(lines.got.empty());
  // After the flip the status line is the same as before it, since it keeps describing the current
  // image.
  EXPECT_EQ(lines.got.back(), status);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().values, refLine.values);
  EXPECT_EQ(sent.back().image, "reference: qoi 4x4 RGBA 8-bit integer");
  EXPECT_NE(refLine.values, own.values);
  // The image kept as its own reference: the flip shows the same pixels, named.
  cur->SetReference(cur->picture());
  cur->ToggleFlip();
  EXPECT_EQ(sent.back().values, own.values);
  EXPECT_EQ(sent.back().image, "reference: png 4x4 RGBA 8-bit integer");
}

}  // namespace
}  // namespace glimm
