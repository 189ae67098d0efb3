// The window's drop handler: report what cannot be opened, open the rest as
// the new image list.
#include "drop/classify.h"
#include "drop/extensions.h"
#include "main/shell.h"
#include "toolkit/dialogs.h"

namespace glimm {

void Shell::handleDrop(tk::Position, const std::vector<std::shared_ptr<const tk::URI>>& uris) {
  DropSort sorted = classifyDrop(uris);
  if (!sorted.skipped.empty()) {
    std::string lines;
    for (const auto& s : sorted.skipped) {
      if (!lines.empty()) lines += "\n  ";
      lines += s;
    }
    std::string msg = std::to_string(sorted.skipped.size()) + " of " + std::to_string(uris.size()) +
                      " dropped item(s) cannot be opened:\n\n  " + lines +
                      "\n\nSupported formats: " + SupportedFormatsLabel +
                      "\nDrop a file with one of these extensions, or press O to browse.";
    tk::ShowInformation("Drop not opened", msg, window);
  }
  // The report goes up first: the newly opened image shows behind it, and a
  // load error of the first accepted file stands above it.
  openPaths(std::move(sorted.images));
}

}  // namespace glimm
