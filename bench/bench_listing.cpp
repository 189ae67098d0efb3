// The open dialog's folder listing (readdir, a stat per shown entry, the
// filter, natural order, labels for the screen) against a plain listing of
// the same folder: readdir, a stat per entry and a byte-wise sort of the
// names, the least any listing with details can do. Folders of 10,000 and
// 100,000 entries (mostly images, some other files, some folders) are made
// under /tmp/glimm_bench_listing and kept for later runs.
// Run: build-dir/bench_listing [rounds]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "timing.h"
#include "toolkit/file_list.h"

namespace {

const std::string kDir = "/tmp/glimm_bench_listing";
const std::vector<std::string> kExts = {".jpg", ".jpeg", ".png", ".bmp", ".gif"};

// n entries: 1% folders, 9% text files, the rest images with numbered names.
std::string makeFolder(int n) {
  const std::string dir = kDir + "/" + std::to_string(n);
  if (std::filesystem::exists(dir + "/done")) return dir;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (int i = 0; i < n; ++i) {
    const std::string base = dir + "/IMG_" + std::to_string(i);
    if (i % 100 == 0) {
      std::filesystem::create_directory(base);
      continue;
    }
    const int fd = ::open((base + (i % 10 == 1 ? ".txt" : i % 2 ? ".jpg" : ".png")).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0 || ::ftruncate(fd, 1000 + i) != 0) std::abort();
    ::close(fd);
  }
  ::close(::open((dir + "/done").c_str(), O_CREAT | O_WRONLY, 0644));
  return dir;
}

size_t plainListing(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  std::vector<std::pair<std::string, off_t>> out;
  while (const dirent* e = ::readdir(d)) {
    struct stat st;
    if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) out.push_back({e->d_name, st.st_size});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out.size();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::printf("%-8s %10s %14s %14s %7s\n", "entries", "shown", "dialog ms", "plain ms", "ratio");
  for (int n : {10000, 100000}) {
    const std::string dir = makeFolder(n);
    size_t shown = 0;
    const double ours = medianMs(rounds, [&] { shown = tk::ListFolder(dir, kExts).entries.size(); });
    const double plain = medianMs(rounds, [&] { plainListing(dir); });
    std::printf("%-8d %10zu %14.1f %14.1f %7.2f\n", n, shown, ours, plain, ours / plain);
  }
  return 0;
}
