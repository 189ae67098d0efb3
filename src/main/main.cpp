/*
 * Installs the GLFW toolkit backend, then runs the program on the arguments after its name.
 */
#include <string>
#include <vector>

#include "main/startup.h"
#include "toolkit/backend/glfw.h"

int main(int argc, char** argv) {
  tk::UseBackend(tk::backend::glfwBackend());
  return glimm::runMain(std::vector<std::string>(argv + 1, argv + argc));
}
