/*
 * Turns the arguments into an action and image paths, and builds the version and help texts
 * printed for the two requests.
 */
#include "main/cli.h"

#include <cstdio>

#include "main/version.h"

namespace glimm {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  // A request counts only as the sole argument: "-v x.png" runs with x.png as its only path, the
  // "-v" dropped.
  if (args.size() == 1) {
    if (args[0] == "-v" || args[0] == "--version") {
      cl.action = CommandLine::Action::Version;
      return cl;
    }
    if (args[0] == "-h" || args[0] == "--help") {
      cl.action = CommandLine::Action::Help;
      return cl;
    }
  }
  for (const auto& a : args) {
    // Option-like arguments are dropped silently; an empty argument is not option-like, so it
    // stays as a path.
    if (!a.empty() && a[0] == '-') continue;
    cl.paths.push_back(a);
  }
  return cl;
}

std::string versionLine() { return std::string("glimm ") + version + "\n"; }

std::string usageText() {
  return versionLine() +
         "\n"
         "Usage: glimm [options] [<image_file> ...]\n"
         "Supported formats: JPEG, PNG, BMP, GIF\n"
         "\n"
         "Keyboard shortcuts:\n"
         "  +/=   Zoom in\n"
         "  -     Zoom out (1/2x, 1/4x, 1x, 2x, 4x \u2026)\n"
         "  0     Reset zoom (1x)\n"
         "  S     Toggle smooth / pixelated scaling\n"
         "  T     Toggle BT.601 / BT.709 color standard\n"
         "  Y     Toggle Y-axis direction (top=0 / bottom=0)\n"
         "  O     Open image file dialog\n"
         "  N     Next image\n"
         "  P     Previous image\n"
         "  Arrow keys: pan image\n"
         "  Mouse wheel: zoom in/out (centered on cursor)\n"
         "  Drag & drop: drop an image file (or several) onto the window to open it\n"
         "\n"
         "Optional arguments:\n"
         "  -h, --help      Show this help and exit\n"
         "  -v, --version   Show version and exit\n";
}

void printUsage() {
  std::string text = usageText();
  // The size is given, so the text goes out as is; the flush pushes it to standard output at once.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace glimm
