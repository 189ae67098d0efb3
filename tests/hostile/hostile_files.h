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
  long extraKiB = 0;          // peak memory allowed beyond the common bound: pixels the file really holds
  unsigned hangSeconds = 10;  // a decode still running then has hung
  int64_t frame = 0;          // the frame asked for, as stepping through the file asks
};

std::vector<File> allFiles();

// Legitimate files of 16384x16384 that fit a generous budget, not decoded by
// the table: written with --write, to try by hand in a memory cgroup.
std::vector<File> largeFiles();

}  // namespace glimm::hostile
