#pragma once
// How much more memory this process can have: what the machine has available
// and what its memory cgroups still allow, read afresh on every call.
#include <cstdint>
#include <string>

namespace glimm {

// Memory the kernel could hand out now without swapping (MemAvailable, which
// counts what this process already holds as used).
uint64_t availableMemory();

// What the memory cgroups holding this process still allow: the least, over
// its cgroup and every parent up to the root of the hierarchy, of the limit
// less the usage (cgroup v2 memory.max and memory.current, v1
// memory.limit_in_bytes and memory.usage_in_bytes), the page cache the
// kernel would reclaim for it (memory.stat) not counted as usage. UINT64_MAX
// when no cgroup sets a limit or none can be read.
uint64_t cgroupMemoryLeft();

// The same, reading /proc and /sys under `root` instead of "/" (tests).
uint64_t cgroupMemoryLeftUnder(const std::string& root);

}  // namespace glimm
