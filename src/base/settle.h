#pragma once
// When a watched file is worth reading again: the events the kernel reports
// about it, in the order they come, and the moment the file has been quiet
// long enough to be read whole. A write finished (closed after writing, or
// renamed into place) settles quickly; a write still going on (modified, not
// yet closed) waits for a longer quiet, and says so, since what is read then
// may be cut short. Pure: the watcher's thread feeds it and the tests feed it
// made-up events.
#include <chrono>
#include <optional>

namespace glimm {

enum class FileEvent {
  Modified,  // written to, by a writer that may still hold it open
  Finished,  // closed after writing, created, or renamed into place
  Removed,   // deleted or renamed away
  Retry,     // read again: the last read was cut short by a writer
};

// How long the file must stay quiet after each kind of event.
inline constexpr std::chrono::milliseconds finishedSettle{30};
inline constexpr std::chrono::milliseconds writingSettle{150};

class Settle {
 public:
  using Clock = std::chrono::steady_clock;

  void Add(FileEvent e, Clock::time_point now);
  // When to look at the file; none while nothing waits.
  std::optional<Clock::time_point> Due() const { return due_; }
  // At Due: takes what waits. True when the last write seen has not been
  // followed by a close, so a writer may still hold the file open.
  bool Take();

 private:
  std::optional<Clock::time_point> due_;
  bool writing_ = false;
};

}  // namespace glimm
