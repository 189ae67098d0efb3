#include <string>
#include <vector>

#include "main/startup.h"

int main(int argc, char** argv) { return glimm::runMain(std::vector<std::string>(argv + 1, argv + argc)); }
