#pragma once
// What a backend provides: the only way from the object model to a window
// system. The application installs one (the GLFW, Dear ImGui and OpenGL
// backend in backend/, for the real window); until it does, and in the tests,
// the null backend stands in. Everything else a backend does (laying out and
// drawing the objects, dialogs included, and feeding them input) it does
// from their public state, so the object model declares nothing a backend
// defines.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/progress.h"

namespace tk {

class Window;

class Backend {
 public:
  virtual ~Backend() = default;
  // Opens the connection to the display and may start preparing the window;
  // returns an empty string, or why there is no display (tk::ConnectDisplay).
  virtual std::string ConnectDisplay() = 0;
  // Shows the window and runs its event loop until it is closed
  // (Window::ShowAndRun).
  virtual std::string ShowAndRun(Window& window) = 0;
  // Runs work while the window stays alive (Window::RunBusy).
  virtual void RunBusy(Window& window, const std::function<void()>& work, const glimm::Progress& progress) = 0;
  // The display's ICC profile; empty when it has none (tk::DisplayProfile).
  virtual std::vector<uint8_t> DisplayProfile() = 0;
  // Ends the event loop's sleep from any thread (Window::Post).
  virtual void Wake() = 0;
};

// The backend every window uses from now on; it must outlive them.
void UseBackend(Backend& backend);
Backend& CurrentBackend();

// Wakes the loop of the backend in use (Window::Post).
void WakeLoop();

// No display: ConnectDisplay and ShowAndRun say "no display backend",
// RunBusy runs the work on the calling thread and Wake does nothing. The
// backend in use until UseBackend.
Backend& NullBackend();

}  // namespace tk
