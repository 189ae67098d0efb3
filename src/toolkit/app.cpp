/*
 * Creates the application's windows, each given its identifier and the icon set so far.
 */
#include "toolkit/app.h"

namespace tk {

App::App(std::string id) : id_(std::move(id)) {}

std::shared_ptr<Window> App::NewWindow(std::string title) {
  auto w = std::make_shared<Window>(std::move(title));
  w->SetIcon(icon_);
  w->SetAppId(id_);
  return w;
}

}  // namespace tk
