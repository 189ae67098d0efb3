/*
 * Queues input closures while the window is busy and replays them afterwards in arrival order.
 */
#include "toolkit/backend/deferred.h"

namespace tk::backend {

void DeferredInput::Arrive(std::function<void()> deliver) {
  if (busy_ || !queue_.empty())
    queue_.push_back(std::move(deliver));
  else
    deliver();
}

void DeferredInput::Replay() {
  while (!busy_ && !queue_.empty()) {
    std::function<void()> next = std::move(queue_.front());
    queue_.pop_front();
    const unsigned before = busyRuns_;
    next();
    // An event that ran busy work stops the replay here.
    if (busyRuns_ != before) break;
  }
}

}  // namespace tk::backend
