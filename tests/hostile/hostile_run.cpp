// Decodes every hostile file in a forked child and checks that each is
// refused or shown at a cost its data is worth: a bounded rise in peak memory
// over a child that decodes a trivial file, and no hang. Each file is tried
// under this machine's memory budget and under one raised as on a machine
// with far more memory, where only the decoders' own care keeps the cost down.
//   hostile_files               run, print the table; fails when a row does
//   hostile_files --write DIR   write the files, and large legitimate ones, to DIR (to measure other builds)
//   hostile_files FILE...       decode the files given, printing each one's cost
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/image.h"
#include "hostile_files.h"
#include "imageio/load.h"

namespace {

using glimm::hostile::File;

constexpr long kMaxRiseKiB = 64 * 1024;  // peak memory above the trivial decode, beside File::extraKiB
constexpr uint64_t kRaisedBudget = uint64_t{64} << 30;

struct Outcome {
  bool exited = false;
  long peakKiB = 0;
  double ms = 0;
  std::string result;
};

// Decodes `f` in a child; the child reports its result and decode time on a pipe.
Outcome decodeInChild(const File& f, uint64_t budget) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(f.hangSeconds);
    glimm::setImageMemoryLimit(budget);
    auto t0 = std::chrono::steady_clock::now();
    glimm::FrameQuery q;
    q.index = f.frame;
    glimm::LoadResult r = glimm::decodeFrame(f.bytes.data(), f.bytes.size(), q);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::string text =
        r.err ? r.err.text() : "shown " + std::to_string(r.image.width) + "x" + std::to_string(r.image.height);
    std::string msg = std::to_string(ms) + " " + text;
    if (write(fds[1], msg.data(), msg.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string msg;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Outcome o;
  o.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  o.peakKiB = usage.ru_maxrss;
  size_t space = msg.find(' ');
  if (space != std::string::npos) {
    o.ms = std::stod(msg.substr(0, space));
    o.result = msg.substr(space + 1);
  } else {
    o.result = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "no result";
  }
  return o;
}

bool oneLineUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0, n = text.size(); i < n;) {
    const unsigned c = s[i];
    if (c < 0x20 || c == 0x7F) return false;
    const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > n || (len == 2 && (c < 0xC2 || (c == 0xC2 && s[i + 1] < 0xA0)))) return false;
    for (size_t k = 1; k < len; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

int writeFiles(const std::string& dir) {
  std::vector<File> files = glimm::hostile::allFiles();
  for (File& f : glimm::hostile::largeFiles()) files.push_back(std::move(f));
  for (const File& f : files) {
    std::string name = f.name;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return writeFiles(argv[2]);
  std::vector<File> files = glimm::hostile::allFiles();
  if (argc > 1) {
    files.clear();
    for (int i = 1; i < argc; i++) {
      std::ifstream in(argv[i], std::ios::binary);
      // Files given may be large legitimate ones, measured: a longer bound.
      files.push_back({argv[i], std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), 0, 120});
    }
  }
  // The base: a 1x1 GIF, whose decode costs next to nothing.
  const File trivial{"1x1 gif", {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0,    0, 255, 255,
                                 255, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B}};
  const Outcome base = decodeInChild(trivial, 0);
  std::printf("base: %ld KiB peak (%s)\n", base.peakKiB, base.result.c_str());
  int failures = 0;
  for (uint64_t budget : {uint64_t{0}, kRaisedBudget}) {
    std::printf("\n%s budget\n", budget ? "raised (64 GiB)" : "this machine's");
    for (const File& f : files) {
      const Outcome o = decodeInChild(f, budget);
      const long rise = o.peakKiB - base.peakKiB;
      // Whatever the file held, the error is one line of UTF-8.
      const bool ok = o.exited && rise <= kMaxRiseKiB + f.extraKiB && oneLineUtf8(o.result);
      failures += !ok;
      std::printf("%-4s %-52s %6zu B %8.1f ms %7.1f MiB  %s\n", ok ? "ok" : "FAIL", f.name.c_str(), f.bytes.size(),
                  o.ms, rise / 1024.0, o.result.c_str());
    }
  }
  return failures ? 1 : 0;
}
