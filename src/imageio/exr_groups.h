#pragma once
// How an OpenEXR file's channels are grouped for showing, from the names
// alone: per part, its default layer (R, G, B with A, or Y with A; some of R,
// G and B when not all are there), then each layer by the prefix before its
// name's last dot ("diffuse" of "diffuse.R"), then the other channels one by
// one. A layer holding R, G, B or Y shows those as colour or grey and its
// other channels one by one; another layer of up to four channels shows
// whole, a larger one channel by channel. Groups of a later part are named
// after the part. The first group is the one a file opens on.
#include <string>
#include <vector>

#include "base/channel_groups.h"

namespace glimm {

struct ExrChannelName {
  std::string name;
  SampleType type;  // F16, F32 or U32
};

struct ExrPartChannels {
  std::string name;                      // the part's name; empty for a single-part file
  std::vector<ExrChannelName> channels;  // in the file's order; subsampled ones left out
};

// The groups, each with its part's index in `parts` (name, label, channels,
// types, slots and format filled in; no area, no planes).
struct ExrGroupPlan {
  ChannelGroup group;
  size_t part = 0;
};
std::vector<ExrGroupPlan> planExrGroups(const std::vector<ExrPartChannels>& parts);

}  // namespace glimm
