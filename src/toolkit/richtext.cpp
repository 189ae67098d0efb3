#include "toolkit/widgets.h"

namespace tk {

std::shared_ptr<RichText> RichText::FromMarkdown(const std::string& md) {
  auto t = std::make_shared<RichText>();
  t->markdown_ = md;
  return t;
}

}  // namespace tk
