#pragma once
// Hostile image files, made in memory: small files whose headers claim far
// more than their data holds, one per kind of attack on a decoder's memory
// or time.
#include <cstdint>
#include <string>
#include <vector>

namespace glimm::hostile {

struct File {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<File> allFiles();

}  // namespace glimm::hostile
