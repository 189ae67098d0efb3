#include "base/settle.h"

namespace glimm {

void Settle::Add(FileEvent e, Clock::time_point now) {
  switch (e) {
    case FileEvent::Modified: writing_ = true; break;
    case FileEvent::Finished:
    case FileEvent::Removed: writing_ = false; break;
    case FileEvent::Retry: break;
  }
  // The last event decides: a close right after the writes ends the wait early.
  due_ = now + (e == FileEvent::Modified || e == FileEvent::Retry ? writingSettle : finishedSettle);
}

bool Settle::Take() {
  due_.reset();
  return writing_;
}

}  // namespace glimm
