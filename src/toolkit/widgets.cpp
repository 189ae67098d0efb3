#include "toolkit/widgets.h"

#include <algorithm>

#include "toolkit/theme.h"

namespace tk {

Label::Label(std::string text) : text_(std::move(text)) {}

void Label::SetText(std::string text) { text_ = std::move(text); }

Size Label::MinSize() const {
  Size s = theme::measureText(text_, monospace_ ? theme::Face::Monospace : theme::Face::Regular,
                              theme::textSize());
  return {s.w + 2 * theme::padding(), s.h + 2 * theme::padding()};
}

Size RichText::MinSize() const { return {}; }

ImageObject::ImageObject(std::shared_ptr<const Resource> res) : res_(std::move(res)) {}

Position ImageObject::ImageOffset() const { return {}; }
Size ImageObject::ImageSize() const { return size(); }

HBox::HBox(std::vector<std::shared_ptr<CanvasObject>> objects) : objects_(std::move(objects)) {}

Size HBox::MinSize() const { return {}; }
void HBox::Resize(Size s) { CanvasObject::Resize(s); }

Border::Border(std::shared_ptr<CanvasObject> bottom, std::shared_ptr<CanvasObject> center)
    : bottom_(std::move(bottom)), center_(std::move(center)) {}

Size Border::MinSize() const { return {}; }
void Border::Resize(Size s) { CanvasObject::Resize(s); }

}  // namespace tk
