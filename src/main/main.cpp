#include <string>
#include <vector>

#include "main/startup.h"

int main(int argc, char** argv) {
  glimm::runMain(std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}
