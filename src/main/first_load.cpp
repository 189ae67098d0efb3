/*
 * Loads one path's first frame on a thread of its own; take joins it, rethrows a captured
 * exception and hands over the result and frame query.
 */
#include "main/first_load.h"

#include <utility>

namespace glimm {

FirstLoad::FirstLoad(std::string path) : path_(std::move(path)) {
  // The thread starts in the body, after every member is built, so the lambda reads a constructed
  // path_, query_ and progress_.
  thread_ = std::thread([this] {
    try {
      result_ = loadFrame(path_, query_, &progress_);
    } catch (...) {
      failed_ = std::current_exception();
    }
  });
}

FirstLoad::~FirstLoad() {
  if (thread_.joinable()) thread_.join();
}

LoadResult FirstLoad::take(FrameQuery& q) {
  thread_.join();
  if (failed_) std::rethrow_exception(failed_);
  q.count = query_.count;
  q.delayMs = query_.delayMs;
  q.frameRate = query_.frameRate;
  return std::move(result_);
}

}  // namespace glimm
