// What the memory cgroups holding a process still allow, read from a fake
// /proc and /sys laid out as each kind of system has them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/memory_left.h"

namespace glimm {
namespace {

namespace fs = std::filesystem;

// One mebibyte in bytes, the unit every case's limits and usages are written in.
constexpr uint64_t kMiB = uint64_t{1} << 20;
// A mountinfo line in the kernel's layout: mount id, parent id, device, root within the file
// system, mount point, options, the "-" separator, file system type, source and super options.
// Here a cgroup2 file system is mounted at /sys/fs/cgroup with root "/".
const std::string kV2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// A cgroup v1 hierarchy at /sys/fs/cgroup/memory. The memory controller is named only in the super
// options after the separator.
const std::string kV1Mount = "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// A proc mount that is not a cgroup. Every case with a mountinfo carries it, so the reader must
// skip lines of other types.
const std::string kProc = "22 1 0:20 / /proc rw,nosuid - proc proc rw\n";

// A directory tree made of {relative path, content}, removed at the end.
class FakeRoot {
 public:
  // Each key is a path relative to the new root. Its parent folders are made first, so nested keys
  // such as sys/fs/cgroup/a/memory.max can be written.
  explicit FakeRoot(const std::map<std::string, std::string>& files) {
    std::string tmpl = (fs::temp_directory_path() / "glimm-cgroup-XXXXXX").string();
    root_ = mkdtemp(tmpl.data()) ? tmpl : "";
    for (const auto& [path, content] : files) {
      fs::create_directories(fs::path(root_ + "/" + path).parent_path());
      std::ofstream(root_ + "/" + path) << content;
    }
  }
  // Removes the whole tree, so every case starts from an empty root.
  ~FakeRoot() { fs::remove_all(root_); }
  const std::string& path() const { return root_; }

 private:
  std::string root_;
};

// Cgroup files hold a decimal byte count and a newline; for example, bytes(1500) gives
// "1572864000\n".
std::string bytes(uint64_t mib) { return std::to_string(mib * kMiB) + "\n"; }

TEST(CgroupMemoryLeft, LeastLeftOverTheCgroupAndItsParents) {
  // The value expected when no limit is found anywhere, or a limit cannot be read as a number.
  const uint64_t none = UINT64_MAX;
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    uint64_t left;
  };
  // Expected values are limit minus usage, least over the cgroup and its parents. The first case
  // gives 1500 - 500 = 1000, with the parent's "max" limiting nothing; the second gives the
  // parent's 2000 - 1900 = 100. Usage over the limit gives 0. With memory.stat, inactive file
  // cache adds back whole and active by half: 1500 - 1400 + 800 + 400 / 2 = 1100. The result never
  // exceeds the limit itself, so 100 - 10 + 50 stays 100. Under v1 the total_ counters count
  // instead: 1024 - 1000 + 300 + 100 / 2 = 374.
  const Case cases[] = {
      {"v2, a scope limited to 1500 MiB using 500",
       {{"proc/self/mountinfo", kProc + kV2Mount},
        {"proc/self/cgroup", "0::/user.slice/run-1.scope\n"},
        {"sys/fs/cgroup/user.slice/run-1.scope/memory.max", bytes(1500)},
        {"sys/fs/cgroup/user.slice/run-1.scope/memory.current", bytes(500)},
        {"sys/fs/cgroup/user.slice/memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/memory.current", bytes(3000)}},
       1000 * kMiB},
      {"v2, the parent slice leaves less than the scope",
       {{"proc/self/mountinfo", kProc + kV2Mount},
        {"proc/self/cgroup", "0::/user.slice/run-1.scope\n"},
        {"sys/fs/cgroup/user.slice/run-1.scope/memory.max", bytes(1500)},
        {"sys/fs/cgroup/user.slice/run-1.scope/memory.current", bytes(500)},
        {"sys/fs/cgroup/user.slice/memory.max", bytes(2000)},
        {"sys/fs/cgroup/user.slice/memory.current", bytes(1900)}},
       100 * kMiB},
      {"v2, no limit anywhere",
       {{"proc/self/mountinfo", kProc + kV2Mount},
        {"proc/self/cgroup", "0::/user.slice\n"},
        {"sys/fs/cgroup/user.slice/memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/memory.current", bytes(10)}},
       none},
      {"v2, a container's namespace: its own cgroup is the root",
       {{"proc/self/mountinfo", kProc + kV2Mount},
        {"proc/self/cgroup", "0::/\n"},
        {"sys/fs/cgroup/memory.max", bytes(2048)},
        {"sys/fs/cgroup/memory.current", bytes(48)}},
       2000 * kMiB},
      {"v2, usage over the limit leaves nothing",
       {{"proc/self/mountinfo", kProc + kV2Mount},
        {"proc/self/cgroup", "0::/a\n"},
        {"sys/fs/cgroup/a/memory.max", bytes(100)},
        {"sys/fs/cgroup/a/memory.current", bytes(101)}},
       0},
      {"v1, a docker cgroup of 2 GiB under an unlimited root",
       {{"proc/self/mountinfo", kProc + kV1Mount},
        {"proc/self/cgroup", "5:devices:/docker/abc\n4:memory:/docker/abc\n1:name=systemd:/docker/abc\n"},
        {"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", bytes(2048)},
        {"sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes", bytes(1536)},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(9000)}},
       512 * kMiB},
      {"v1 mounted from the cgroup itself (its path is the mount's root)",
       {{"proc/self/mountinfo", kProc + "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
        {"proc/self/cgroup", "4:memory:/docker/abc\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", bytes(1024)},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(24)}},
       1000 * kMiB},
      {"hybrid: a v1 memory limit beside a v2 tree without the controller",
       {{"proc/self/mountinfo", kProc + kV1Mount + "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
        {"proc/self/cgroup", "4:memory:/job\n0::/job\n"},
        {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", bytes(300)},
        {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", bytes(100)}},
       200 * kMiB},
      {"v2, 1200 MiB of page cache in a 1500 MiB scope: inactive counted whole, active by half",
       {{"proc/self/mountinfo", kProc + kV2Mount},
        {"proc/self/cgroup", "0::/run-1.scope\n"},
        {"sys/fs/cgroup/run-1.scope/memory.max", bytes(1500)},
        {"sys/fs/cgroup/run-1.scope/memory.current", bytes(1400)},
        {"sys/fs/cgroup/run-1.scope/memory.stat", "anon 209715200\nfile 1258291200\nactive_file " +
                                                      std::to_string(400 * kMiB) + "\ninactive_file " +
                                                      std::to_string(800 * kMiB) + "\nactive_anon 0\n"}},
       (100 + 800 + 200) * kMiB},
      {"v2, cache beyond the usage leaves the whole limit",
       {{"proc/self/mountinfo", kProc + kV2Mount},
        {"proc/self/cgroup", "0::/a\n"},
        {"sys/fs/cgroup/a/memory.max", bytes(100)},
        {"sys/fs/cgroup/a/memory.current", bytes(10)},
        {"sys/fs/cgroup/a/memory.stat", "inactive_file " + std::to_string(50 * kMiB) + "\n"}},
       100 * kMiB},
      {"v1, the hierarchy's cache (total_*), not the cgroup's own",
       {{"proc/self/mountinfo", kProc + kV1Mount},
        {"proc/self/cgroup", "4:memory:/job\n"},
        {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", bytes(1024)},
        {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", bytes(1000)},
        {"sys/fs/cgroup/memory/job/memory.stat", "inactive_file 0\nactive_file 0\ntotal_inactive_file " +
                                                     std::to_string(300 * kMiB) + "\ntotal_active_file " +
                                                     std::to_string(100 * kMiB) + "\n"}},
       (24 + 300 + 50) * kMiB},
      {"no cgroup file system mounted", {{"proc/self/mountinfo", kProc}, {"proc/self/cgroup", "0::/\n"}}, none},
      {"nothing readable", {}, none},
      {"a limit that is not a number",
       {{"proc/self/mountinfo", kProc + kV2Mount},
        {"proc/self/cgroup", "0::/a\n"},
        {"sys/fs/cgroup/a/memory.max", "lots\n"},
        {"sys/fs/cgroup/a/memory.current", bytes(1)}},
       none},
  };
  // Each case builds and removes its own tree, so files from one case cannot answer another.
  for (const Case& c : cases) {
    FakeRoot root(c.files);
    // The function reads /proc and /sys beneath the given root, which is how the fake tree stands
    // in for the real ones.
    EXPECT_EQ(cgroupMemoryLeftUnder(root.path()), c.left) << c.what;
  }
}

}  // namespace
}  // namespace glimm
