#pragma once
// The decoded picture: one image of a file as its decoder gave it (the 8-bit
// raster and what travels beside it: samples, planes, metadata) and which of
// the file's images it is. Made once and never changed afterwards, so a view,
// a kept reference and work running beside the window can share it.
#include <cstdint>
#include <memory>
#include <string>

#include "base/image.h"

namespace glimm {

// Which image of its file a picture is, for files that hold several (frames,
// pages, entries): its number from 0, how many there are (0: not known) and
// how long it shows when played (0: no timing) or, for a stream that states
// one, its rate in frames a second (0: none); and the decoder's name.
struct PictureInfo {
  std::string format;
  int64_t frameIndex = 0;
  int64_t frameCount = 0;
  int64_t frameDelayMs = 0;
  double frameRate = 0;
};

struct Picture {
  Image image;
  PictureInfo info;
};

using PicturePtr = std::shared_ptr<const Picture>;

inline PicturePtr makePicture(Image img, PictureInfo info = {}) {
  return std::make_shared<const Picture>(Picture{std::move(img), std::move(info)});
}

}  // namespace glimm
