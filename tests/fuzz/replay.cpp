// Decodes every file in the directories given, under the sanitizers this is
// built with: the fuzzer's corpus and its past crashers stay regression tests.
// Decode errors are expected; only a sanitizer report or crash fails the run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/image.h"
#include "imageio/load.h"

int main(int argc, char** argv) {
  glimm::setImageMemoryLimit(uint64_t{256} << 20);
  size_t decoded = 0, files = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code missing;  // an empty directory is not kept in git
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], missing)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream f(entry.path(), std::ios::binary);
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      auto r = glimm::decodeImage(data.data(), data.size());
      ++files;
      if (!r.err) ++decoded;
    }
  }
  std::printf("%zu files, %zu decoded\n", files, decoded);
  return files == 0 ? 1 : 0;
}
