#include "imageio/exr_groups.h"

#include <algorithm>

namespace glimm {

namespace {

// One channel of a group: its full name and what follows its layer's prefix.
struct Member {
  const ExrChannelName* channel;
  std::string suffix;
};

const Member* find(const std::vector<Member>& ms, const char* suffix) {
  for (const Member& m : ms)
    if (m.suffix == suffix) return &m;
  return nullptr;
}

// A group of `members`, each at its slot among `count` samples.
ChannelGroup makeGroup(const std::string& name, const std::string& prefix, const std::vector<const Member*>& members,
                       const std::vector<uint8_t>& slots, uint8_t count) {
  ChannelGroup g;
  g.name = name;
  bool letters = true;
  int types = 0;  // a bit per type seen
  for (const Member* m : members) {
    g.channels.push_back(m->channel->name);
    g.types.push_back(m->channel->type);
    letters = letters && m->suffix.size() == 1;
    types |= 1 << static_cast<int>(m->channel->type);
  }
  if (letters) {
    g.label = prefix.empty() ? "" : prefix + ".";
    for (const Member* m : members) g.label += m->suffix;
  } else {
    for (const std::string& c : g.channels) g.label += (g.label.empty() ? "" : " ") + c;
  }
  g.slots = slots;
  const SampleType type = types == 1 << static_cast<int>(SampleType::F16)   ? SampleType::F16
                          : types == 1 << static_cast<int>(SampleType::U32) ? SampleType::U32
                                                                            : SampleType::F32;
  g.format = SampleFormat{count, static_cast<uint8_t>(type == SampleType::F16 ? 16 : 32), type};
  return g;
}

// R, G and B (two of them at least) with A, or Y with A, from ms: the group
// and the members it takes; none when ms has neither.
bool colourGroup(const std::string& name, const std::string& prefix, const std::vector<Member>& ms,
                 std::vector<ChannelGroup>& out, std::vector<const Member*>& taken) {
  const Member* rgb[3] = {find(ms, "R"), find(ms, "G"), find(ms, "B")};
  const Member* alpha = find(ms, "A");
  std::vector<const Member*> members;
  std::vector<uint8_t> slots;
  uint8_t count = 0;
  if ((rgb[0] != nullptr) + (rgb[1] != nullptr) + (rgb[2] != nullptr) >= 2) {
    for (uint8_t k = 0; k < 3; ++k)
      if (rgb[k]) members.push_back(rgb[k]), slots.push_back(k);
    count = 3;
  } else if (const Member* y = find(ms, "Y")) {
    members.push_back(y), slots.push_back(0);
    count = 1;
  } else {
    return false;
  }
  if (alpha) members.push_back(alpha), slots.push_back(count++);
  out.push_back(makeGroup(name, prefix, members, slots, count));
  taken = members;
  return true;
}

// Up to four channels shown whole: one as grey, two as red and green,
// three or four as colour.
ChannelGroup wholeGroup(const std::string& name, const std::string& prefix, const std::vector<const Member*>& ms) {
  const auto n = static_cast<uint8_t>(ms.size());
  std::vector<uint8_t> slots;
  for (uint8_t k = 0; k < n; ++k) slots.push_back(k);
  return makeGroup(name, prefix, ms, slots, n == 2 ? 3 : n);
}

}  // namespace

std::vector<ExrGroupPlan> planExrGroups(const std::vector<ExrPartChannels>& parts) {
  std::vector<ExrGroupPlan> plans;
  for (size_t p = 0; p < parts.size(); ++p) {
    // A later part's groups carry its name.
    const std::string part = p == 0 ? "" : parts[p].name.empty() ? "part " + std::to_string(p + 1) : parts[p].name;
    auto named = [&](const std::string& n) { return part.empty() ? n : n.empty() ? part : part + "." + n; };
    std::vector<ChannelGroup> groups;
    // The channels without a prefix, and the layers in the order they first appear.
    std::vector<Member> plain;
    std::vector<std::pair<std::string, std::vector<Member>>> layers;
    for (const ExrChannelName& c : parts[p].channels) {
      const size_t dot = c.name.rfind('.');
      if (dot == std::string::npos || dot == 0) {
        plain.push_back({&c, c.name});
        continue;
      }
      const std::string prefix = c.name.substr(0, dot);
      auto at = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.first == prefix; });
      if (at == layers.end()) at = layers.insert(layers.end(), {prefix, {}});
      at->second.push_back({&c, c.name.substr(dot + 1)});
    }
    std::vector<const Member*> taken;
    std::vector<ChannelGroup> singles;
    auto single = [&](const Member& m) {
      if (std::find(taken.begin(), taken.end(), &m) != taken.end()) return;
      singles.push_back(wholeGroup(named(m.channel->name), "", {&m}));
      singles.back().label = m.channel->name;
    };
    // The default layer is named by its channels, in a later part by the part.
    {
      std::vector<ChannelGroup> first;
      if (colourGroup("", "", plain, first, taken)) {
        first[0].name = part.empty() ? first[0].label : part;
        groups.push_back(std::move(first[0]));
      }
      for (const Member& m : plain) single(m);
    }
    for (const auto& [prefix, ms] : layers) {
      std::vector<const Member*> layerTaken;
      if (colourGroup(named(prefix), prefix, ms, groups, layerTaken)) {
        taken.insert(taken.end(), layerTaken.begin(), layerTaken.end());
        for (const Member& m : ms) single(m);
      } else if (ms.size() <= 4) {
        std::vector<const Member*> all;
        for (const Member& m : ms) all.push_back(&m);
        groups.push_back(wholeGroup(named(prefix), prefix, all));
      } else {
        for (const Member& m : ms) single(m);
      }
    }
    for (ChannelGroup& g : groups) plans.push_back({std::move(g), p});
    for (ChannelGroup& g : singles) plans.push_back({std::move(g), p});
  }
  return plans;
}

}  // namespace glimm
