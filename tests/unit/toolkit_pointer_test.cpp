// Hover, wheel and drag events reach the widget under the pointer, in its own
// coordinates, and not through a dialog's window.
#include <gtest/gtest.h>
#include <imgui.h>

#include "toolkit/backend/backend.h"

namespace tk {
namespace {

class NullRenderer : public WidgetRenderer {
 public:
  void Layout(Size) override {}
  Size MinSize() const override { return {}; }
  std::vector<CanvasObject*> Objects() override { return {}; }
  void Refresh() override {}
};

class Probe : public Widget, public Hoverable, public Scrollable, public Draggable, public RightDraggable {
 public:
  std::unique_ptr<WidgetRenderer> CreateRenderer() override { return std::make_unique<NullRenderer>(); }
  void MouseIn(const PointEvent& e) override { log.push_back("in " + at(e.position)); }
  void MouseMoved(const PointEvent& e) override { log.push_back("moved " + at(e.position)); }
  void MouseOut() override { log.push_back("out"); }
  void Scrolled(const ScrollEvent& e) override {
    log.push_back("scroll " + at(e.position) + " " + std::to_string(static_cast<int>(e.dx)) + "," +
                  std::to_string(static_cast<int>(e.dy)));
  }
  void Dragged(const DragEvent& e) override {
    log.push_back("drag " + at(e.position) + " " + std::to_string(static_cast<int>(e.dx)) + "," +
                  std::to_string(static_cast<int>(e.dy)));
  }
  void RightPressed(const PointEvent& e) override { log.push_back("right " + at(e.position)); }
  void RightDragged(const DragEvent& e) override {
    log.push_back("right drag " + at(e.position) + " " + std::to_string(static_cast<int>(e.dx)) + "," +
                  std::to_string(static_cast<int>(e.dy)));
  }
  void RightReleased(const PointEvent& e) override { log.push_back("right up " + at(e.position)); }
  std::vector<std::string> log;

 private:
  static std::string at(Position p) {
    return std::to_string(p.x).substr(0, 4) + "," + std::to_string(p.y).substr(0, 4);
  }
};

class PointerInput : public ::testing::Test {
 protected:
  void SetUp() override {
    backend::state() = backend::State{};
    backend::state().window = &win_;
    ImGui::CreateContext();
    ImGui::GetIO().DisplayFramebufferScale = {1, 1};
    // A view at (0, 0) of 1080x684, as the window lays it out above the status bar.
    backend::state().placed.push_back({view_, view_.get(), {0, 0}, {1080, 684}});
  }
  void TearDown() override {
    ImGui::DestroyContext();
    backend::state() = backend::State{};
  }

  Window win_{"t"};
  std::shared_ptr<Probe> view_ = std::make_shared<Probe>();
};

TEST_F(PointerInput, EntersMovesAndLeavesTheView) {
  backend::pointerMoved({10.5f, 20});
  backend::pointerMoved({11, 21});
  backend::pointerMoved({500, 700});  // over the status bar
  backend::pointerMoved({1, 2});
  backend::pointerLeft();  // out of the window
  backend::pointerLeft();  // only once
  EXPECT_EQ(view_->log, (std::vector<std::string>{"in 10.5,20.0", "moved 11.0,21.0", "out", "in 1.00,2.00", "out"}));
}

TEST_F(PointerInput, PositionsAreInDevicePixels) {
  ImGui::GetIO().DisplayFramebufferScale = {2, 2};
  backend::state().placed[0] = {view_, view_.get(), {0, 0}, {540, 342}};
  backend::pointerMoved({10, 20});
  backend::wheel({10, 20}, 0, -1, false);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"in 20.0,40.0", "scroll 20.0,40.0 0,-1"}));
}

TEST_F(PointerInput, ADialogWindowCoversTheViewButTheRestStaysLive) {
  backend::state().dialogRects.push_back({400, 300, 600, 400});
  backend::pointerMoved({100, 100});
  backend::pointerMoved({500, 350});  // onto the dialog
  backend::wheel({500, 350}, 0, 1, false);
  backend::pointerMoved({700, 350});  // off it again
  backend::wheel({700, 350}, 0, 1, false);
  EXPECT_EQ(view_->log, (std::vector<std::string>{"in 100.,100.", "out", "in 700.,350.", "scroll 700.,350. 0,1"}));
}

TEST_F(PointerInput, WheelStepsKeepTheirSignAndShiftMakesThemHorizontal) {
  backend::wheel({5, 5}, 0, -1, false);    // towards the user
  backend::wheel({5, 5}, 0, 1, false);     // away
  backend::wheel({5, 5}, 0, -1, true);     // with Shift: sideways
  backend::wheel({5, 5}, 2, 0, false);     // a tilt
  backend::wheel({5, 5}, 2, -1, true);     // already diagonal: left alone
  backend::wheel({5, 700}, 0, -1, false);  // not over the view
  EXPECT_EQ(view_->log,
            (std::vector<std::string>{"scroll 5.00,5.00 0,-1", "scroll 5.00,5.00 0,1", "scroll 5.00,5.00 -1,0",
                                      "scroll 5.00,5.00 2,0", "scroll 5.00,5.00 2,-1"}));
}

TEST_F(PointerInput, ALeftButtonDragStepsTheWidgetItBeganOn) {
  struct Case {
    const char* name;
    float scale;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // Each step is the move since the last, before that move's hover event;
      // the drag follows the pointer off the widget and ends with the button.
      {"1:1",
       1,
       {"in 100.,100.", "drag 130.,90.0 30,-10", "moved 130.,90.0", "drag 30.0,800. -100,710", "out", "in 40.0,50.0"}},
      {"device pixels",
       2,
       {"in 200.,200.", "drag 260.,180. 60,-20", "moved 260.,180.", "drag 60.0,1600 -200,1420", "out", "in 80.0,100."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->log.clear();
    backend::pointerLeft();
    view_->log.clear();
    ImGui::GetIO().DisplayFramebufferScale = {c.scale, c.scale};
    backend::state().placed[0] = {view_, view_.get(), {0, 0}, {1080, 684}};
    auto move = [](ImVec2 p) {
      backend::dragTo(p);
      backend::pointerMoved(p);
    };
    move({100, 100});
    backend::leftButton({100, 100}, true);
    move({130, 90});
    move({30, 800});  // over the status bar, still held
    backend::leftButton({30, 800}, false);
    move({40, 50});  // released: a move only
    EXPECT_EQ(view_->log, c.want);
  }
}

TEST_F(PointerInput, NoDragFromOutsideTheWidgetOrOverADialog) {
  backend::state().dialogRects.push_back({400, 300, 600, 400});
  for (ImVec2 at : {ImVec2{500, 700}, ImVec2{500, 350}}) {
    backend::leftButton(at, true);
    backend::dragTo({10, 10});
    backend::leftButton({10, 10}, false);
  }
  // A click with no move between press and release steps nothing either.
  backend::leftButton({10, 10}, true);
  backend::leftButton({10, 10}, false);
  backend::dragTo({20, 20});
  EXPECT_TRUE(view_->log.empty()) << view_->log.front();
}

// A widget that takes presses only: each press of the left button over it,
// in its device pixels; a release, or a press elsewhere, is nothing.
TEST_F(PointerInput, APressReachesThePressableWidgetUnderThePointer) {
  struct Button : Widget, Pressable {
    std::unique_ptr<WidgetRenderer> CreateRenderer() override { return std::make_unique<NullRenderer>(); }
    void Pressed(const PointEvent& e) override {
      presses.push_back({static_cast<int>(e.position.x), static_cast<int>(e.position.y)});
    }
    std::vector<std::pair<int, int>> presses;
  };
  auto button = std::make_shared<Button>();
  ImGui::GetIO().DisplayFramebufferScale = {2, 2};
  backend::state().placed[0] = {button, button.get(), {0, 0}, {540, 342}};
  backend::leftButton({10, 20}, true);
  backend::leftButton({10, 20}, false);
  backend::leftButton({500, 700}, true);  // below it
  backend::dragTo({30, 30});              // no drag: it is not draggable
  EXPECT_EQ(button->presses, (std::vector<std::pair<int, int>>{{20, 40}}));
}

TEST_F(PointerInput, TheRightButtonPressesDragsAndReleasesOnTheWidgetItBeganOn) {
  backend::rightButton({100, 100}, true);
  backend::dragTo({130, 90});
  backend::dragTo({30, 800});  // off the widget: still its drag
  backend::rightButton({30, 800}, false);
  backend::dragTo({40, 50});               // released: no more steps
  backend::rightButton({500, 700}, true);  // over the status bar: nothing
  backend::rightButton({500, 700}, false);
  backend::rightButton({10, 10}, true);  // a click
  backend::rightButton({10, 10}, false);
  EXPECT_EQ(view_->log,
            (std::vector<std::string>{"right 100.,100.", "right drag 130.,90.0 30,-10", "right drag 30.0,800. -100,710",
                                      "right up 30.0,800.", "right 10.0,10.0", "right up 10.0,10.0"}));
}

TEST_F(PointerInput, AWidgetGoneFromTheWindowGetsNothing) {
  backend::pointerMoved({10, 10});
  view_->log.clear();
  std::weak_ptr<Probe> gone = view_;
  auto keep = view_;
  view_.reset();
  keep.reset();  // the content was replaced: the old view is destroyed
  EXPECT_TRUE(gone.expired());
  backend::pointerMoved({12, 12});
  backend::pointerLeft();
  backend::wheel({12, 12}, 0, 1, false);
}

TEST_F(PointerInput, ADragEndsWhenItsWidgetLeavesTheWindow) {
  for (auto button : {&backend::leftButton, &backend::rightButton}) {
    backend::state().placed[0] = {view_, view_.get(), {0, 0}, {1080, 684}};
    button({10, 10}, true);
    view_->log.clear();
    auto other = std::make_shared<Probe>();
    backend::state().placed[0] = {other, other.get(), {0, 0}, {1080, 684}};  // a new image's view
    backend::dragTo({20, 20});
    backend::state().placed[0] = {view_, view_.get(), {0, 0}, {1080, 684}};
    backend::dragTo({30, 30});
    button({30, 30}, false);
    EXPECT_TRUE(view_->log.empty()) << view_->log.front();
    EXPECT_TRUE(other->log.empty());
  }
}

}  // namespace
}  // namespace tk
