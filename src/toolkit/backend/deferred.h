#pragma once
// Input held back while the window is busy with a long piece of work (an image
// loading) and delivered after it, in the order it arrived. The backend's
// input callbacks hand each event here as a closure that delivers it.
#include <deque>
#include <functional>

namespace tk::backend {

class DeferredInput {
 public:
  // Delivers the event at once, or queues it while busy or while earlier
  // events are still waiting (so nothing overtakes them).
  void Arrive(std::function<void()> deliver);
  // Delivers queued events in order until one of them made the window busy
  // (it opened an image): that event's result is drawn before the rest go.
  void Replay();
  bool Pending() const { return !queue_.empty(); }

  void BeginBusy() { busy_ = true; }
  void EndBusy() {
    busy_ = false;
    ++busyRuns_;
  }
  bool Busy() const { return busy_; }

 private:
  std::deque<std::function<void()>> queue_;
  bool busy_ = false;
  unsigned busyRuns_ = 0;  // completed busy periods: tells Replay to pause
};

}  // namespace tk::backend
