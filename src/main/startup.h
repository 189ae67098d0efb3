#pragma once
// Start-up: the command line, then the application, its one window with the
// status bar, the input handlers and the first image or the welcome text.
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "main/shell.h"
#include "toolkit/app.h"
#include "toolkit/widgets.h"
#include "toolkit/window.h"

namespace glimm {

inline constexpr const char* appId = "org.glimm.viewer";

// The status label's text until the first image sends its own line: the dash
// form, without an image size, for a view at 1x with the default settings.
std::string initialStatus();

// The Markdown shown while no image has been opened.
std::string welcomeMarkdown();

// What start-up builds; it lives until the process ends.
struct Ui {
  std::unique_ptr<tk::App> app;
  std::shared_ptr<tk::Window> window;
  std::shared_ptr<tk::Label> status;
  std::shared_ptr<tk::HBox> statusBar;
  std::unique_ptr<Shell> shell;
};

// The built-in icon, decoded.
std::shared_ptr<const Image> decodeIcon();

// Work runMain starts early, on threads of its own, so that it runs while
// the window is made. Empty: buildUi does it in turn.
struct EarlyWork {
  std::future<std::shared_ptr<const Image>> icon;  // decodeIcon()
  std::unique_ptr<FirstLoad> firstLoad;            // the first path's load
};

// Builds the window for imgPaths and shows the first path (or the welcome
// text), ready for the event loop; needs no display.
std::unique_ptr<Ui> buildUi(std::vector<std::string> imgPaths, EarlyWork early = {});

// The entry point's work for the arguments after the program name: answers
// a version or help request on standard output, or runs the window until it
// is closed. Returns the exit status: 0, or 1 when there is no window (no
// display, no usable OpenGL), after one line on standard error saying why.
int runMain(const std::vector<std::string>& args);

}  // namespace glimm
