#pragma once
// The frames of one file read one after another, as work beside the window
// reads them (the per-frame table, the search for a differing frame): each
// decoded by its own read of the file, from the frame before where the
// format builds on it, and the last one kept for the next.
#include <cstdint>
#include <string>

#include "base/image.h"

namespace glimm {

class FrameReader {
 public:
  // frames: how many the file holds, as its first decode found.
  FrameReader(std::string path, int64_t frames) : path_(std::move(path)), frames_(frames) {}

  // Frame index (the last one read again costs nothing); null when it could
  // not be read, with error set to "frame 3 of name.y4m: <why>".
  const Image* at(int64_t index, std::string& error);
  int64_t index() const { return index_; }    // of the last frame read; -1 before any
  int64_t delayMs() const { return delay_; }  // its time when played
  double frameRate() const { return rate_; }  // the file's exact rate, when it gives one
  // The last frame read, given away.
  Image take() {
    index_ = -1;
    return std::move(image_);
  }

 private:
  std::string path_;
  int64_t frames_;
  Image image_;
  int64_t index_ = -1;
  int64_t delay_ = 0;
  double rate_ = 0;
};

}  // namespace glimm
