#pragma once
// The per-frame table of a pair worked out on a thread of its own, beside
// the window: both files decoded frame by frame with their own reads of the
// files (never the view's pictures, which it does not touch), each frame
// compared as the single-frame metrics compare, and each row handed on as
// soon as it is made. At most two frames of each file are held at a time,
// each within the memory budget the decoders apply.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "viewer/frame_table.h"
#include "viewer/picture.h"

namespace glimm {

// What the table compares: every frame of `path` with the frame of the same
// number of `refPath` (its last once it has no more), or with `fixed` for
// the whole file when that is given.
struct TablePair {
  std::string path;
  int64_t frames = 1;
  std::string refPath;
  int64_t refFrames = 1;
  PicturePtr fixed;
  bool bt709 = false;  // the luma SSIM is taken on when there are no planes
};

class TableWork {
 public:
  // Called on the work's thread: with each frame's row in order, then not
  // again; or once with the error that stopped it (row empty).
  using Deliver = std::function<void(int64_t frame, const FrameRow* row, const std::string& error)>;

  TableWork(TablePair pair, Deliver deliver);
  // Asks the work to stop and waits for the frame in hand to end.
  ~TableWork();
  TableWork(const TableWork&) = delete;
  TableWork& operator=(const TableWork&) = delete;

 private:
  std::jthread thread_;
};

}  // namespace glimm
