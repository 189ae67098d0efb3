// The window's key handler: one table of commands (key name, what the command
// needs to act, its operation, the saved setting it updates) and the
// completion of the open dialog that "O" brings up.
#include <string_view>

#include "drop/extensions.h"
#include "main/shell.h"
#include "toolkit/dialogs.h"
#include "toolkit/file_dialog.h"

namespace glimm {

namespace {

// When the need is not met, the key does nothing and says nothing.
enum class Needs { Nothing, Viewer, TwoPaths };

// A command runs one operation of the current viewer or of the shell. A
// display toggle's new value is saved at once, so whatever opens next starts
// with it; nothing else is remembered here.
struct Command {
  std::string_view key;
  Needs needs;
  void (Glimmer::*onViewer)();
  void (Shell::*onShell)();
  bool Shell::*remembered;
};

constexpr Command commands[] = {
    {"+", Needs::Viewer, &Glimmer::ZoomIn, nullptr, nullptr},
    {"=", Needs::Viewer, &Glimmer::ZoomIn, nullptr, nullptr},
    {"-", Needs::Viewer, &Glimmer::ZoomOut, nullptr, nullptr},
    {"0", Needs::Viewer, &Glimmer::ResetZoom, nullptr, nullptr},
    {"S", Needs::Viewer, &Glimmer::ToggleSmooth, nullptr, &Shell::savedSmooth},
    {"T", Needs::Viewer, &Glimmer::ToggleStandard, nullptr, &Shell::savedBT709},
    {"Y", Needs::Viewer, &Glimmer::ToggleFlipY, nullptr, &Shell::savedFlipY},
    {"O", Needs::Nothing, nullptr, &Shell::showOpenDialog, nullptr},
    {"N", Needs::TwoPaths, nullptr, &Shell::showNextImage, nullptr},
    {"P", Needs::TwoPaths, nullptr, &Shell::showPreviousImage, nullptr},
    {"Up", Needs::Viewer, &Glimmer::PanUp, nullptr, nullptr},
    {"Down", Needs::Viewer, &Glimmer::PanDown, nullptr, nullptr},
    {"Left", Needs::Viewer, &Glimmer::PanLeft, nullptr, nullptr},
    {"Right", Needs::Viewer, &Glimmer::PanRight, nullptr, nullptr},
};

}  // namespace

void Shell::handleKey(const tk::KeyEvent& ke) {
  for (const Command& c : commands) {
    if (ke.name != c.key) continue;
    if (c.needs == Needs::Viewer && !viewer) return;
    if (c.needs == Needs::TwoPaths && imgPaths.size() < 2) return;
    if (c.onViewer) {
      ((*viewer).*c.onViewer)();
    } else {
      (this->*c.onShell)();
    }
    if (c.remembered) saveSetting(c.remembered);
    return;
  }
}

void Shell::showOpenDialog() {
  auto dialog = std::make_shared<tk::FileOpenDialog>(
      [this](std::unique_ptr<tk::ReadCloser> uc, std::optional<std::string> err) {
        onFileChosen(std::move(uc), std::move(err));
      },
      window);
  dialog->SetFilter(supportedExts);
  dialog->Show();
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
