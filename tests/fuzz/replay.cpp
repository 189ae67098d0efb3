// Decodes every file in the directories given, under the sanitizers this is
// built with: the fuzzer's corpus and its past findings stay regression tests.
// Decode errors are expected; a sanitizer report, a crash or a cost out of
// proportion to the file fails the run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "cost.h"

int main(int argc, char** argv) {
  size_t decoded = 0, files = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code missing;  // an empty directory is not kept in git
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], missing)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream f(entry.path(), std::ios::binary);
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      std::fprintf(stderr, "%s\n", entry.path().filename().c_str());
      decoded += glimm::fuzz::decodeWithinCost(data.data(), data.size());
      ++files;
    }
  }
  std::printf("%zu files, %zu decoded\n", files, decoded);
  return files == 0 ? 1 : 0;
}
