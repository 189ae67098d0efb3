#include "toolkit/widgets.h"

#include <algorithm>

#include "toolkit/theme.h"

namespace tk {

Label::Label(std::string text) : text_(std::move(text)) {}

void Label::SetText(std::string text) { text_ = std::move(text); }

Size Label::MinSize() const {
  Size s = theme::measureText(text_, monospace_ ? theme::Face::Monospace : theme::Face::Regular, theme::textSize());
  return {s.w + 2 * theme::padding(), s.h + 2 * theme::padding()};
}

ImageObject::ImageObject(std::shared_ptr<const glimm::Image> pixels) : pixels_(std::move(pixels)) {}

Size ImageObject::MinSize() const { return {min_.w * theme::scale(), min_.h * theme::scale()}; }

Size ImageObject::ImageSize() const {
  if (!pixels_ || !pixels_->pixels.data() || size().w <= 0 || size().h <= 0) return {};
  const auto w = static_cast<float>(pixels_->width), h = static_cast<float>(pixels_->height);
  const float k = std::min(size().w / w, size().h / h);
  return {w * k, h * k};
}

Position ImageObject::ImageOffset() const {
  const Size s = ImageSize();
  return {(size().w - s.w) / 2, (size().h - s.h) / 2};
}

float KeyList::LineHeight() { return theme::textSize() + theme::padding(); }
float KeyList::Margin() { return 4 * theme::padding(); }

float KeyList::TextColumn() const {
  float keys = 0;
  for (const Section& s : sections_)
    for (const Entry& e : s.entries)
      keys = std::max(keys, theme::measureText(e.key, theme::Face::Bold, theme::textSize()).w);
  return Margin() + keys + Margin();
}

Size KeyList::MinSize() const {
  const float col = TextColumn();
  float w = 0;
  size_t lines = 0;
  for (const Section& s : sections_) {
    w = std::max(w, theme::measureText(s.title, theme::Face::Bold, theme::textSize()).w - (col - Margin()));
    for (const Entry& e : s.entries)
      w = std::max(w, theme::measureText(e.text, theme::Face::Regular, theme::textSize()).w);
    lines += 1 + s.entries.size();
  }
  const float gaps = sections_.empty() ? 0 : static_cast<float>(sections_.size() - 1) * theme::padding();
  return {col + w + Margin(), 2 * Margin() + static_cast<float>(lines) * LineHeight() + gaps};
}

HBox::HBox(std::vector<std::shared_ptr<CanvasObject>> objects) : objects_(std::move(objects)) {}

// A row of controls is never lower than the theme's bar height, so the
// status bar keeps one height whatever it holds.
Size HBox::MinSize() const {
  Size m{0, theme::statusBarHeight()};
  int n = 0;
  for (const auto& o : objects_) {
    if (!o || !o->Visible()) continue;
    const Size s = o->MinSize();
    m.w += s.w;
    m.h = std::max(m.h, s.h);
    ++n;
  }
  if (n > 1) m.w += (n - 1) * theme::padding();
  return m;
}

void HBox::Resize(Size s) {
  CanvasObject::Resize(s);
  const float spare = std::max(0.f, s.w - MinSize().w);
  float x = 0;
  for (const auto& o : objects_) {
    if (!o || !o->Visible()) continue;
    const Size m = o->MinSize();
    const float w = o == stretch_ ? m.w + spare : m.w;
    o->Move({x, 0});
    o->Resize({w, s.h});
    x += w + theme::padding();
  }
}

Border::Border(std::shared_ptr<CanvasObject> bottom, std::shared_ptr<CanvasObject> center)
    : bottom_(std::move(bottom)), center_(std::move(center)) {}

Size Border::MinSize() const {
  Size b = bottom_ && bottom_->Visible() ? bottom_->MinSize() : Size{};
  Size c = center_ && center_->Visible() ? center_->MinSize() : Size{};
  return {std::max(b.w, c.w), b.h + c.h};
}

void Border::Resize(Size s) {
  CanvasObject::Resize(s);
  float bh = 0;
  if (bottom_ && bottom_->Visible()) {
    bh = std::min(bottom_->MinSize().h, s.h);
    bottom_->Move({0, s.h - bh});
    bottom_->Resize({s.w, bh});
  }
  if (center_ && center_->Visible()) {
    center_->Move({0, 0});
    center_->Resize({s.w, s.h - bh});
  }
}

}  // namespace tk
