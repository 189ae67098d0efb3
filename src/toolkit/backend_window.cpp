#include "toolkit/window.h"

namespace tk {

void Window::ShowAndRun() {}

}  // namespace tk
