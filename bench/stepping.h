#pragma once
// A frame step as the window makes one, for the benchmarks that step a viewer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imageio/load.h"
#include "viewer/glimmer.h"

// Frame k of the file at path (of `count` frames), decoded from the frame
// the viewer shows, and put in the viewer.
inline void stepViewer(glimm::Glimmer& viewer, const std::string& path, int64_t k, int64_t count, const char* format) {
  glimm::FrameQuery q;
  q.index = k;
  q.count = count;
  q.before = &viewer.picture()->image;
  glimm::LoadResult next = glimm::loadFrame(path, q);
  if (next.err) std::abort();
  viewer.SetPicture(glimm::makePicture(std::move(next.image), {format, k, q.count, q.delayMs}));
}
