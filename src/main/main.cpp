#include <cstdio>
#include "main/version.h"

int main() {
  std::printf("glimm %s\n", glimm::version);
  return 0;
}
