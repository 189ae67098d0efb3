/*
 * Routes window and display calls to the backend set with UseBackend. Until one is set, a Null
 * backend answers: it reports that there is no display, returns an empty profile, and runs busy
 * work inline.
 */
#include "toolkit/platform.h"

#include "toolkit/window.h"

namespace tk {

namespace {

class Null : public Backend {
 public:
  std::string ConnectDisplay() override { return "no display backend"; }
  std::string ShowAndRun(Window&) override { return "no display backend"; }
  // The work runs at once on the caller's thread, and progress is ignored.
  void RunBusy(Window&, const std::function<void()>& work, const glimm::Progress&) override { work(); }
  std::vector<uint8_t> DisplayProfile() override { return {}; }
  void Wake() override {}
};

Backend* current = nullptr;

}  // namespace

Backend& NullBackend() {
  // Built on first use and shared by every fallback call.
  static Null null;
  return null;
}

void UseBackend(Backend& backend) { current = &backend; }

Backend& CurrentBackend() { return current ? *current : NullBackend(); }

void WakeLoop() { CurrentBackend().Wake(); }

std::string ConnectDisplay() { return CurrentBackend().ConnectDisplay(); }

std::vector<uint8_t> DisplayProfile() { return CurrentBackend().DisplayProfile(); }

std::string Window::ShowAndRun() { return CurrentBackend().ShowAndRun(*this); }

void Window::RunBusy(const std::function<void()>& work, const glimm::Progress& progress) {
  CurrentBackend().RunBusy(*this, work, progress);
}

}  // namespace tk
