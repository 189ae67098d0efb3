#pragma once
// The first image's load, started on a thread of its own as soon as the
// command line is read, so that the file decodes while the display is
// connected and the window, its OpenGL context and its fonts are made. setupImage takes the
// result for that path instead of loading the file again; any other path, or
// a second call, loads as usual.
#include <exception>
#include <string>
#include <thread>

#include "base/progress.h"
#include "imageio/load.h"

namespace glimm {

class FirstLoad {
 public:
  // Starts loadFrame(path) for frame 0, the call setupImage makes.
  explicit FirstLoad(std::string path);
  ~FirstLoad();  // waits for the load when it was never taken
  FirstLoad(const FirstLoad&) = delete;
  FirstLoad& operator=(const FirstLoad&) = delete;

  const std::string& path() const { return path_; }
  // Follows the decode; readable from any thread while take() waits.
  const Progress& progress() const { return progress_; }

  // Waits for the load and hands its result over, filling q's count and
  // delay as loadFrame does. Rethrows what the load threw (out of memory).
  // Once only.
  LoadResult take(FrameQuery& q);

 private:
  std::string path_;
  Progress progress_;
  FrameQuery query_;
  LoadResult result_;
  std::exception_ptr failed_;
  std::thread thread_;
};

}  // namespace glimm
