// The window's key handler: one command per key name, and the completion of
// the open dialog that "O" brings up.
#include <string_view>

#include "drop/extensions.h"
#include "main/shell.h"
#include "toolkit/dialogs.h"
#include "toolkit/file_dialog.h"

namespace glimm {

namespace {

// Commands that act on the current viewer and remember nothing.
struct ViewerCommand {
  std::string_view key;
  void (Glimmer::*op)();
};
constexpr ViewerCommand viewerCommands[] = {
    {"+", &Glimmer::ZoomIn},    {"=", &Glimmer::ZoomIn},     {"-", &Glimmer::ZoomOut},
    {"0", &Glimmer::ResetZoom}, {"Up", &Glimmer::PanUp},     {"Down", &Glimmer::PanDown},
    {"Left", &Glimmer::PanLeft}, {"Right", &Glimmer::PanRight},
};

}  // namespace

void Shell::handleKey(const tk::KeyEvent& ke) {
  const std::string& key = ke.name;
  if (key == "O") {
    auto dialog = std::make_shared<tk::FileOpenDialog>(
        [this](std::unique_ptr<tk::ReadCloser> uc, std::optional<std::string> err) {
          onFileChosen(std::move(uc), std::move(err));
        },
        window);
    dialog->SetFilter(supportedExts);
    dialog->SetShownFile(shownPath);
    dialog->Show();
    return;
  }
  if (key == "N") return showNextImage();
  if (key == "P") return showPreviousImage();

  if (!viewer) return;
  for (const auto& c : viewerCommands) {
    if (key == c.key) return ((*viewer).*c.op)();
  }
  // The display toggles are remembered at once, so whatever opens next
  // starts with them.
  if (key == "S") {
    viewer->ToggleSmooth();
    savedSmooth = viewer->Smooth();
  } else if (key == "T") {
    viewer->ToggleStandard();
    savedBT709 = viewer->BT709();
  } else if (key == "Y") {
    viewer->ToggleFlipY();
    savedFlipY = viewer->FlipY();
  }
}

void Shell::onFileChosen(std::unique_ptr<tk::ReadCloser> uc, std::optional<std::string> err) {
  if (err) {
    tk::ShowError(*err, window);
    return;
  }
  if (!uc) return;  // cancelled
  saveSettings();
  // The file is read again by its path; the dialog's reader is not used.
  std::string path = uc->Uri().path;
  uc->Close();
  setupImage(path);
}

}  // namespace glimm
