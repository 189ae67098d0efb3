#pragma once
// The toolkit's object model: plain objects that hold their state. The
// backend draws them and feeds them input; tests build and inspect them
// without a display. Everything runs on the one GUI thread.
//
// Units: one unit is one device pixel of the window's framebuffer, so a
// raster's frame is shown 1:1 and pointer positions compare with it directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/image.h"

namespace tk {

struct Size {
  float w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

struct Position {
  float x = 0, y = 0;
  bool operator==(const Position&) const = default;
};

// Anything that can be placed in a window.
class CanvasObject {
 public:
  virtual ~CanvasObject() = default;
  virtual Size MinSize() const = 0;
  // The height it needs when given `width`, for objects whose lines wrap;
  // and the width it takes on one line. Both are MinSize's for the others.
  virtual float HeightFor(float width) const {
    (void)width;
    return MinSize().h;
  }
  virtual float NaturalWidth() const { return MinSize().w; }
  // The size it takes laid over a window whose content is `room`: MinSize's
  // unless it can rearrange itself to fit.
  virtual Size SizeWithin(Size room) const {
    (void)room;
    return MinSize();
  }
  virtual void Resize(Size s) { size_ = s; }
  virtual void Move(Position p) { pos_ = p; }
  Size size() const { return size_; }
  Position position() const { return pos_; }
  void Show() { visible_ = true; }
  void Hide() { visible_ = false; }
  bool Visible() const { return visible_; }

 private:
  Size size_;
  Position pos_;
  bool visible_ = true;
};

// A canvas object whose pixels come from a generator given the frame size in
// pixels. Refresh only marks it dirty: any number of refreshes before the next
// display update yield one regeneration.
class Raster : public CanvasObject {
 public:
  using Generator = std::function<glimm::Image(int64_t w, int64_t h)>;
  explicit Raster(Generator gen) : gen_(std::move(gen)) {}

  Size MinSize() const override { return {}; }
  void Refresh() { dirty_ = true; }
  bool dirty() const { return dirty_; }

  // Called by the backend at display time with the area's size in pixels:
  // regenerates when first drawn, after a refresh or when the size changed.
  // Returns whether a new frame was made.
  bool update(int64_t w, int64_t h);
  const glimm::Image& frame() const { return frame_; }
  uint64_t generation() const { return generation_; }  // frames made so far

 private:
  Generator gen_;
  glimm::Image frame_;
  bool dirty_ = true;
  bool drawn_ = false;
  uint64_t generation_ = 0;
};

// What a custom widget's renderer provides.
class WidgetRenderer {
 public:
  virtual ~WidgetRenderer() = default;
  virtual void Layout(Size s) = 0;
  virtual Size MinSize() const = 0;
  virtual std::vector<CanvasObject*> Objects() = 0;
  virtual void Refresh() = 0;
};

// A hover event: the pointer position relative to the widget's top-left corner.
struct PointEvent {
  Position position;
};

// A scroll event: one per wheel notch (or trackpad step). Negative dy when the
// wheel is turned towards the user.
struct ScrollEvent {
  Position position;
  float dx = 0, dy = 0;
};

// Widgets that follow the pointer implement this.
class Hoverable {
 public:
  virtual ~Hoverable() = default;
  virtual void MouseIn(const PointEvent& ev) = 0;
  virtual void MouseMoved(const PointEvent& ev) = 0;
  virtual void MouseOut() = 0;
};

// A drag step: the pointer moved by (dx, dy) device pixels, to position,
// while the left button that was pressed over the widget is held.
struct DragEvent {
  Position position;
  float dx = 0, dy = 0;
};

// Widgets that follow a drag with the left button implement this. The drag
// stays with the widget it began on; hover events go on as usual.
class Draggable {
 public:
  virtual ~Draggable() = default;
  virtual void Dragged(const DragEvent& ev) = 0;
};

// Widgets that act on a press of the left button implement this; a drag
// may follow the press.
class Pressable {
 public:
  virtual ~Pressable() = default;
  virtual void Pressed(const PointEvent& ev) = 0;
};

// Widgets that follow the right button implement this: a press over the
// widget, then the pointer's steps while it is held (to position, by dx, dy),
// then the release where the pointer is then, all in the widget's own
// coordinates; a release with no step before it is a click. The press stays
// with the widget it began on.
class RightDraggable {
 public:
  virtual ~RightDraggable() = default;
  virtual void RightPressed(const PointEvent& ev) = 0;
  virtual void RightDragged(const DragEvent& ev) = 0;
  virtual void RightReleased(const PointEvent& ev) = 0;
};

// Widgets that take wheel events implement this.
class Scrollable {
 public:
  virtual ~Scrollable() = default;
  virtual void Scrolled(const ScrollEvent& ev) = 0;
};

// Base for custom widgets: the renderer is created on first use; MinSize asks
// it, Resize lays it out and Refresh asks it to refresh.
class Widget : public CanvasObject {
 public:
  virtual std::unique_ptr<WidgetRenderer> CreateRenderer() = 0;
  WidgetRenderer* renderer();

  Size MinSize() const override;
  void Resize(Size s) override;
  void Refresh();

 private:
  std::unique_ptr<WidgetRenderer> renderer_;
};

}  // namespace tk
