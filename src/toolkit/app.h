#pragma once
// The application: its identifier and icon, and the windows it opens.
#include <memory>
#include <string>

#include "toolkit/window.h"

namespace tk {

class App {
 public:
  explicit App(std::string id);  // reverse-domain identifier, e.g. "org.example.viewer"
  const std::string& Id() const { return id_; }
  void SetIcon(std::shared_ptr<const glimm::Image> icon) { icon_ = std::move(icon); }
  const std::shared_ptr<const glimm::Image>& Icon() const { return icon_; }
  // A new window with the app's icon and identifier.
  std::shared_ptr<Window> NewWindow(std::string title);

 private:
  std::string id_;
  std::shared_ptr<const glimm::Image> icon_;
};

}  // namespace tk
