// The window's key handler over the command table, and the completion of the
// open dialog that "O" brings up.
#include "main/keys.h"

#include "drop/extensions.h"
#include "toolkit/dialogs.h"
#include "toolkit/file_dialog.h"

namespace glimm {

namespace {

// Short names for the sections, so each table row stays on one line.
constexpr Section Keys = Section::Keys, Pointer = Section::Pointer, Drops = Section::Drops;

// clang-format off
constexpr Command commands[] = {
    // section, tag, text (on an entry's first row), key, needs, viewer operation, shell operation, option step,
    // saved flag and its accessor
    {Keys, "+/=", "Zoom in, one step up the ladder", "+", Needs::Viewer, &Glimmer::ZoomIn},
    {Keys, "+/=", "", "=", Needs::Viewer, &Glimmer::ZoomIn},
    {Keys, "-", "Zoom out, one step down the ladder", "-", Needs::Viewer, &Glimmer::ZoomOut},
    {Keys, "0", "Reset zoom to 1x, with the pan cleared", "0", Needs::Viewer, &Glimmer::ResetZoom},
    {Keys, "S", "Toggle smooth / pixelated scaling", "S", Needs::Viewer, &Glimmer::ToggleSmooth, nullptr, nullptr, &Shell::savedSmooth, &Glimmer::Smooth},
    {Keys, "T", "Toggle BT.601 / BT.709 color standard", "T", Needs::Viewer, &Glimmer::ToggleStandard, nullptr, nullptr, &Shell::savedBT709, &Glimmer::BT709},
    {Keys, "Y", "Toggle Y-axis direction (top=0 / bottom=0)", "Y", Needs::Viewer, &Glimmer::ToggleFlipY, nullptr, nullptr, &Shell::savedFlipY, &Glimmer::FlipY},
    {Keys, "O", "Open image file dialog", "O", Needs::Nothing, nullptr, &Shell::showOpenDialog},
    {Keys, "N", "Next image", "N", Needs::TwoPaths, nullptr, &Shell::showNextImage},
    {Keys, "P", "Previous image", "P", Needs::TwoPaths, nullptr, &Shell::showPreviousImage},
    {Keys, "Arrow keys", "Pan image by 50 pixels", "Up", Needs::Viewer, &Glimmer::PanUp},
    {Keys, "Arrow keys", "", "Down", Needs::Viewer, &Glimmer::PanDown},
    {Keys, "Arrow keys", "", "Left", Needs::Viewer, &Glimmer::PanLeft},
    {Keys, "Arrow keys", "", "Right", Needs::Viewer, &Glimmer::PanRight},
    {Keys, "I", "Toggle the inspector line (the pixel's values as the file holds them)", "I", Needs::Viewer, nullptr, nullptr, &toggled<&ViewOptions::inspector>},
    {Keys, "V", "Toggle values drawn on pixels large enough to hold them", "V", Needs::Viewer, nullptr, nullptr, &toggled<&ViewOptions::values>},
    {Keys, "A", "Toggle a checkerboard behind transparent pixels", "A", Needs::Viewer, nullptr, nullptr, &toggled<&ViewOptions::checks>},
    {Keys, "R", "Toggle the file's EXIF orientation applied / shown as stored", "R", Needs::Viewer, nullptr, nullptr, &toggled<&ViewOptions::oriented>},
    {Keys, "M", "Toggle colour management from the file's profile to the display", "M", Needs::Viewer, nullptr, nullptr, &toggled<&ViewOptions::colourManaged>},
    {Keys, "U", "How Y'CbCr planes become RGB: as stated or guessed, then BT.601, BT.709, BT.2020, each limited then full range", "U", Needs::Viewer, nullptr, nullptr, &nextMatrix},
    {Keys, "[/]", "Exposure of float images one stop down / up", "[", Needs::Viewer, nullptr, nullptr, &stopDown},
    {Keys, "[/]", "", "]", Needs::Viewer, nullptr, nullptr, &stopUp},
    {Keys, "C", "Show one channel at a time as grey (R, G, B or the file's Y, Cb, Cr; A), then color again", "C", Needs::Viewer, nullptr, nullptr, &nextChannel},
    {Keys, "L", "Show the file's channel groups in turn: RGB(A) or Y, each layer (diffuse, N), single channels (Z)", "L", Needs::Viewer, nullptr, nullptr, &nextGroup},
    {Keys, "Z", "False colour for the one channel shown: viridis over its range, over the exposure's window (floats), coolwarm around 0, off", "Z", Needs::Viewer, nullptr, nullptr, &nextFalseColour},
    {Keys, ",/.", "Previous / next frame, page or entry of the file (wraps around)", ",", Needs::Nothing, nullptr, &Shell::showPreviousFrame},
    {Keys, ",/.", "", ".", Needs::Nothing, nullptr, &Shell::showNextFrame},
    {Keys, "Space", "Play / stop the file's animation at its own timing", "Space", Needs::Nothing, nullptr, &Shell::togglePlay},
    {Keys, "K", "Keep the image as the reference / forget it", "K", Needs::Nothing, nullptr, &Shell::toggleReference},
    {Keys, "X", "Flip between the image and the kept reference in the same view", "X", Needs::Viewer, &Glimmer::ToggleFlip},
    {Keys, "B", "Panel of the marked region's figures (or the whole image's): linear counts, log counts, off", "B", Needs::Viewer, nullptr, nullptr, &nextPanel},
    {Keys, "D", "Show the difference from the kept reference: absolute, signed, off ([/] step its gain)", "D", Needs::Viewer, nullptr, nullptr, &nextDifference},
    {Keys, "J", "Jump to the next pixel that differs from the kept reference", "J", Needs::Nothing, nullptr, &Shell::showNextDifference},
    {Keys, "G", "Show / hide the per-frame table of the image and the kept reference as a strip (click a frame to go to it)", "G", Needs::Nothing, nullptr, &Shell::toggleFrameTable},
    {Keys, "E", "Copy what the view measures to the clipboard as tab-separated text", "E", Needs::Nothing, nullptr, &Shell::copyMeasures},
    {Keys, "W", "Watch the file: reload it when it changes, then also compare with the version before, then off", "W", Needs::Nothing, nullptr, &Shell::cycleWatch},
    {Keys, "F", "Toggle fullscreen", "F", Needs::Nothing, nullptr, &Shell::toggleFullScreen},
    {Keys, "H", "Show / hide the list of keys over the image", "H", Needs::Nothing, nullptr, &Shell::toggleKeyList},
    {Pointer, "Pointer", "Show the pixel under the pointer in the status bar (at 1x and above)", ""},
    {Pointer, "Left-button drag", "Pan image, 1:1 with the pointer", ""},
    {Pointer, "Right-button drag", "Mark a region of pixels; a right click clears it", ""},
    {Pointer, "Mouse wheel", "Zoom in/out (centered on cursor)", ""},
    {Drops, "Drag & drop", "Drop an image file (or several) onto the window to open it", ""},
};
// clang-format on

}  // namespace

// Each section's title in the key lists; the manual's section is the same title in capitals.
std::string_view sectionTitle(Section s) {
  switch (s) {
    case Section::Keys: return "Keys";
    case Section::Pointer: return "Pointer and wheel";
    case Section::Drops: return "Drops";
  }
  // Reached only by a value outside the enumeration, which gets an empty title.
  return {};
}

// The span covers the whole static table, so callers may keep it as long as they like.
std::span<const Command> commandTable() { return commands; }

// A row whose tag equals the row just before joins that entry and keeps the first row's text: the
// two "+/=" rows give one entry, the four arrow rows one "Arrow keys". Only neighbouring rows
// merge; the same tag further down would start a new entry.
std::vector<KeyListEntry> keyListEntries() {
  std::vector<KeyListEntry> entries;
  for (const Command& c : commands)
    if (entries.empty() || entries.back().tag != c.tag) entries.push_back({c.section, c.tag, c.text});
  return entries;
}

// Acts on the first row whose key equals the event's name; rows with an empty key (pointer and
// drop entries) never match. A row's action is picked in order: its option step, else its viewer
// operation, else its shell operation, so a row with a step never reaches the other two.
void Shell::handleKey(const tk::KeyEvent& ke) {
  for (const Command& c : commands) {
    if (c.key.empty() || ke.name != c.key) continue;
    // An unmet need ends the handler at once, without trying later rows with the same key.
    if (c.needs == Needs::Viewer && !viewer) return;
    if (c.needs == Needs::TwoPaths && imgPaths.size() < 2) return;
    // The step gives the options one press sets, from the viewer's current ones.
    if (c.step) {
      const ViewOptions o = c.step(*viewer);
      // SetOptions is called only when the step changed something, so a press that leaves the
      // options as they are sets nothing.
      if (o != viewer->Options()) viewer->SetOptions(o);
    } else if (c.onViewer) {
      ((*viewer).*c.onViewer)();
    } else {
      (this->*c.onShell)();
    }
    // The flag is read back after the operation has run, so the value saved is the new one: S
    // turning smoothing off saves false.
    if (c.saved) this->*c.saved = ((*viewer).*c.flag)();
    // The modes as they are now open with the next image, whichever way it opens.
    if (viewer) savedOptions = viewer->Options();
    // The table's SSIM follows the colour standard (T) too.
    if (table && viewer && viewer->BT709() != tableBT709) followTable();
    // One matching row acts per press; the modes are stored and the table followed before this
    // return.
    return;
  }
}

// Each press flips between fullscreen and windowed.
void Shell::toggleFullScreen() { window.SetFullScreen(!window.FullScreen()); }

// A press while any overlay is up removes it; otherwise the key list is built and shown.
void Shell::toggleKeyList() {
  if (window.Overlay()) {
    window.SetOverlay(nullptr);
    return;
  }
  std::vector<tk::KeyList::Section> sections;
  // A new section opens each time the title changes, so entries of one section must stand together
  // in table order or their section would appear twice.
  for (const KeyListEntry& e : keyListEntries()) {
    if (sections.empty() || sections.back().title != sectionTitle(e.section))
      sections.push_back({std::string(sectionTitle(e.section)), {}});
    sections.back().entries.push_back({std::string(e.tag), std::string(e.text)});
  }
  window.SetOverlay(std::make_shared<tk::KeyList>(std::move(sections)));
}

// The callback calls onFileChosen on this shell, so the shell must outlive the dialog.
void Shell::showOpenDialog() {
  auto dialog = std::make_shared<tk::FileOpenDialog>(
      [this](std::unique_ptr<tk::ReadCloser> uc, std::optional<std::string> err) {
        onFileChosen(std::move(uc), std::move(err));
      },
      window);
  // Only files with the supported extensions are offered.
  dialog->SetFilter(supportedExts);
  dialog->Show();
}

// An error is shown and nothing loads; a null reader with no error is a cancelled dialog.
void Shell::onFileChosen(std::unique_ptr<tk::ReadCloser> uc, std::optional<std::string> err) {
  if (err) {
    tk::ShowError(*err, window);
    return;
  }
  if (!uc) return;  // cancelled
  // The current settings are written before setupImage replaces the image.
  saveSettings();
  // The file is read again by its path; the dialog's reader is not used.
  std::string path = uc->Uri().path;
  // The reader is closed before setupImage opens the same path on its own.
  uc->Close();
  setupImage(path);
}

}  // namespace glimm
