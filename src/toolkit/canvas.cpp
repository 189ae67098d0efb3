/*
 * Regenerates a raster's frame only when needed, and creates a widget's renderer on first use by
 * MinSize, Resize or Refresh.
 */
#include "toolkit/canvas.h"

namespace tk {

bool Raster::update(int64_t w, int64_t h) {
  // A size change alone, e.g. from 640 to 800 wide, regenerates a clean frame.
  if (drawn_ && !dirty_ && frame_.width == w && frame_.height == h) return false;
  frame_ = gen_(w, h);
  drawn_ = true;
  dirty_ = false;
  ++generation_;
  return true;
}

WidgetRenderer* Widget::renderer() {
  if (!renderer_) renderer_ = CreateRenderer();
  return renderer_.get();
}

Size Widget::MinSize() const { return const_cast<Widget*>(this)->renderer()->MinSize(); }

void Widget::Resize(Size s) {
  // An unchanged size skips the layout.
  if (s == size()) return;
  CanvasObject::Resize(s);
  renderer()->Layout(s);
}

void Widget::Refresh() { renderer()->Refresh(); }

}  // namespace tk
