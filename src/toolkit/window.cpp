/*
 * Keeps a window's state for the backend: its title, size, content, open dialogs, one pending
 * timer and a queue of callbacks from other threads. The queue is the only state under a lock:
 * Post appends to it and wakes the backend's loop, and the loop drains it with RunPosted and asks
 * PostedPending whether more is waiting. Typed keys and drops go to their handlers when any are
 * set.
 */
#include "toolkit/window.h"

#include <algorithm>

#include "toolkit/dialogs.h"
#include "toolkit/platform.h"

namespace tk {

Window::Window(std::string title) : title_(std::move(title)) {}
Window::~Window() = default;

void Window::SetTitle(std::string t) { title_ = std::move(t); }
void Window::Resize(Size s) { size_ = s; }
void Window::SetContent(std::shared_ptr<CanvasObject> c) { content_ = std::move(c); }

void Window::AddDialog(std::shared_ptr<Dialog> d) {
  // Adding a dialog already shown leaves one entry for it.
  if (std::find(dialogs_.begin(), dialogs_.end(), d) == dialogs_.end()) dialogs_.push_back(std::move(d));
}

void Window::RemoveDialog(const Dialog* d) {
  // Removal goes by address, so a caller holding only the raw pointer can remove its dialog.
  std::erase_if(dialogs_, [d](const std::shared_ptr<Dialog>& x) { return x.get() == d; });
}

void Window::StartTimer(std::chrono::milliseconds delay, std::function<void()> fn) {
  // There is one timer; starting another replaces both its callback and its due time.
  timerDue_ = std::chrono::steady_clock::now() + delay;
  timer_ = std::move(fn);
}

void Window::FireTimerIfDue(std::chrono::steady_clock::time_point now) {
  if (!timer_ || now < timerDue_) return;
  // Taken out first: the callback may start the next one.
  std::function<void()> fn = std::move(timer_);
  // A moved-from std::function is left in an unspecified state, so it is cleared explicitly before
  // the callback runs.
  timer_ = nullptr;
  fn();
}

void Window::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(postedLock_);
    posted_.push_back(std::move(fn));
  }
  // The loop is woken after the lock is released.
  WakeLoop();
}

void Window::RunPosted() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(postedLock_);
    // Swapping the queue out lets the callbacks run without the lock; anything they post waits for
    // the next drain.
    due.swap(posted_);
  }
  for (auto& fn : due) fn();
}

bool Window::PostedPending() const {
  std::lock_guard lock(postedLock_);
  return !posted_.empty();
}

void Window::TypeKey(const KeyEvent& ev) {
  if (onTypedKey_) onTypedKey_(ev);
}

void Window::Drop(Position p, const std::vector<std::shared_ptr<const URI>>& items) {
  if (onDropped_) onDropped_(p, items);
}

}  // namespace tk
