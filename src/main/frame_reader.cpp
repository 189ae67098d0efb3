/*
 * Returns one frame of a file at a time, reusing the kept frame for a repeated index and passing
 * it as the previous one for the next index.
 */
#include "main/frame_reader.h"

#include "base/path.h"
#include "imageio/load.h"

namespace glimm {

const Image* FrameReader::at(int64_t index, std::string& error) {
  if (index == index_) return &image_;
  FrameQuery q;
  q.index = index;
  q.count = frames_;
  if (index == index_ + 1) q.before = &image_;
  LoadResult r = loadFrame(path_, q);
  if (r.err) {
    error = "frame " + std::to_string(index + 1) + " of " + baseName(path_) + ": " + r.err.text();
    // After a failure no frame counts as kept, so the next call decodes whatever index it gets.
    index_ = -1;
    return nullptr;
  }
  image_ = std::move(r.image);
  index_ = index;
  delay_ = q.delayMs;
  rate_ = q.frameRate;
  return &image_;
}

}  // namespace glimm
