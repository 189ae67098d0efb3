#include "base/memory_left.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace glimm {
namespace {

// The number a cgroup file holds; nothing for "max" (no limit), an absent
// file or anything else.
bool readNumber(const std::string& path, uint64_t& value) {
  std::ifstream f(path);
  std::string word;
  if (!(f >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return false;
  try {
    value = std::stoull(word);
  } catch (...) {
    return false;
  }
  return true;
}

struct Hierarchy {
  std::string mount;  // where it is mounted, under root
  std::string base;   // the cgroup path seen at the mount point ("/" unless bind-mounted deeper)
  bool v2 = false;
};

// The memory hierarchies mounted: cgroup2, and cgroup (v1) with the memory
// controller. From /proc/self/mountinfo: "id parent dev ROOT MOUNT opts - TYPE source superopts".
std::vector<Hierarchy> memoryHierarchies(const std::string& root) {
  std::vector<Hierarchy> found;
  std::ifstream f(root + "/proc/self/mountinfo");
  for (std::string line; std::getline(f, line);) {
    std::istringstream in(line);
    std::string id, parent, dev, base, mount, opts, field;
    if (!(in >> id >> parent >> dev >> base >> mount >> opts)) continue;
    while (in >> field && field != "-") {
    }
    std::string type, source, superOpts;
    if (!(in >> type >> source >> superOpts)) continue;
    if (type == "cgroup2") found.push_back({root + mount, base, true});
    std::istringstream list(superOpts);
    for (std::string o; std::getline(list, o, ',');)
      if (type == "cgroup" && o == "memory") found.push_back({root + mount, base, false});
  }
  return found;
}

// This process's cgroup in a hierarchy, from /proc/self/cgroup
// ("0::/path" for v2, "N:memory:/path" for v1); empty when not listed.
std::string cgroupPath(const std::string& root, bool v2) {
  std::ifstream f(root + "/proc/self/cgroup");
  for (std::string line; std::getline(f, line);) {
    size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    std::string controllers = line.substr(a + 1, b - a - 1);
    bool match = v2 ? line.compare(0, a, "0") == 0 && controllers.empty() : false;
    std::istringstream list(controllers);
    for (std::string c; !v2 && std::getline(list, c, ',');) match = match || c == "memory";
    if (match) return line.substr(b + 1);
  }
  return "";
}

// The page cache a cgroup's usage counts that the kernel reclaims when the
// cgroup needs the memory, from its memory.stat: all of the inactive file
// pages, and half of the active ones, which are reclaimed only once
// deactivated and come back while in use. v1 counts the cgroup's children
// under total_*, as its usage does.
uint64_t reclaimableIn(const std::string& dir, bool v2) {
  std::ifstream f(dir + "/memory.stat");
  const std::string inactiveKey = v2 ? "inactive_file" : "total_inactive_file";
  const std::string activeKey = v2 ? "active_file" : "total_active_file";
  uint64_t inactive = 0, active = 0;
  std::string key;
  for (uint64_t value; f >> key >> value;) {
    if (key == inactiveKey) inactive = value;
    if (key == activeKey) active = value;
  }
  return inactive + active / 2;
}

// The least of limit - usage from the cgroup at `path` up to the mount's
// root, the cache that would be reclaimed not counted as used.
uint64_t leftIn(const Hierarchy& h, std::string path) {
  const char* limitFile = h.v2 ? "/memory.max" : "/memory.limit_in_bytes";
  const char* usageFile = h.v2 ? "/memory.current" : "/memory.usage_in_bytes";
  if (h.base != "/" && path.starts_with(h.base)) path = path.substr(h.base.size());
  uint64_t left = UINT64_MAX;
  for (;;) {
    std::string dir = h.mount + (path == "/" ? "" : path);
    uint64_t limit = 0, usage = 0;
    // v1 writes "no limit" as a huge number, which leaves `left` as it is.
    if (readNumber(dir + limitFile, limit) && readNumber(dir + usageFile, usage)) {
      const uint64_t cache = reclaimableIn(dir, h.v2);
      usage = usage > cache ? usage - cache : 0;
      left = std::min(left, limit > usage ? limit - usage : 0);
    }
    if (path.empty() || path == "/") break;
    size_t slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return left;
}

}  // namespace

uint64_t availableMemory() {
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[128];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kib) * 1024;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t cgroupMemoryLeftUnder(const std::string& root) {
  uint64_t left = UINT64_MAX;
  for (const Hierarchy& h : memoryHierarchies(root)) {
    std::string path = cgroupPath(root, h.v2);
    if (!path.empty()) left = std::min(left, leftIn(h, path));
  }
  return left;
}

uint64_t cgroupMemoryLeft() { return cgroupMemoryLeftUnder(""); }

}  // namespace glimm
