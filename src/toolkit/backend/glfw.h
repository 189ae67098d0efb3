#pragma once
// The backend of the real window: GLFW for the window and input, Dear ImGui
// and OpenGL 3.0 for drawing. Installed with tk::UseBackend.
#include "toolkit/platform.h"

namespace tk::backend {

Backend& glfwBackend();

}  // namespace tk::backend
