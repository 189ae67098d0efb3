#include "main/shell.h"

#include <algorithm>

#include "base/path.h"
#include "imageio/load.h"
#include "main/version.h"
#include "toolkit/dialogs.h"

namespace glimm {

Shell::Shell(tk::Window& window, std::shared_ptr<tk::Label> status, std::shared_ptr<tk::CanvasObject> statusBar,
             std::vector<std::string> imgPaths)
    : window(window),
      status(std::move(status)),
      statusBar(std::move(statusBar)),
      imgPaths(std::move(imgPaths)),
      inspectorValues(std::make_shared<tk::Label>("")),
      inspectorImage(std::make_shared<tk::Label>("")),
      inspectorBar(
          std::make_shared<tk::HBox>(std::vector<std::shared_ptr<tk::CanvasObject>>{inspectorValues, inspectorImage})),
      metricsLine(std::make_shared<tk::Label>("")) {
  // The lines wrap where a part ends, so no text is cut at the window's edge.
  for (const auto& l : {inspectorValues, inspectorImage, metricsLine}) {
    l->SetMonospace(true);
    l->SetWrap(true);
  }
  inspectorBar->SetStretch(inspectorValues);
  inspectorBar->SetWrap(true);
}

void Shell::setupImage(const std::string& path) {
  // The window stays drawn and closable meanwhile; input waits for the end.
  LoadResult loaded;
  FrameQuery first;  // frame 0, the image a plain load gives, and how many follow it
  // The first path's load may be under way already: taken once, for its path.
  std::unique_ptr<FirstLoad> early = std::move(firstLoad);
  if (early && early->path() == path) {
    window.RunBusy([&] { loaded = early->take(first); }, early->progress());
  } else {
    early.reset();  // never two images decoding at once
    Progress progress;
    window.RunBusy([&] { loaded = loadFrame(path, first, &progress); }, progress);
  }
  if (loaded.err) {
    tk::ShowError("Cannot load " + baseName(path) + ": " + loaded.err.text(), window);
    return;
  }
  // A reference stepped with the new file starts at the same frame; when
  // its frame cannot be read, the one it has stays.
  if (referenceStepsWith(path, first.count) && reference->info.frameIndex != 0) {
    PicturePtr ref;
    std::string error;
    Progress progress;
    window.RunBusy([&] { ref = referenceFrame(0, error); }, progress);
    if (ref) reference = std::move(ref);
    if (!error.empty()) tk::ShowError(error, window);
  }
  // Every field is set before the viewer goes into the window, so no frame
  // ever sees a half-prepared viewer.
  window.StopTimer();  // playing ends with the file
  viewer = NewViewer(std::move(loaded.image), {loaded.format, 0, first.count, first.delayMs, first.frameRate});
  shownPath = path;
  viewer->displayProfile = tk::DisplayProfile();
  viewer->SetSmooth(savedSmooth);
  viewer->SetBT709(savedBT709);
  viewer->SetFlipY(savedFlipY);
  // Turning a large image (R), converting its colours (M) or measuring the
  // pair take a moment: done as the decode is, with the window alive. The
  // new viewer is not in the window yet, so nothing else sees it meanwhile.
  viewer->runLong = [this](const std::function<void()>& work) {
    Progress progress;  // one step: the bar shows the wait, not a fraction
    window.RunBusy(work, progress);
  };
  viewer->SetReference(reference);
  viewer->SetOptions(savedOptions);
  viewer->frameChosen = [this](int64_t index) {
    stopPlaying();
    showFrame(index);
  };
  viewer->SetRegion(savedRegion);
  viewer->FitZoom(clientW, clientH);
  viewer->SetStatusCallback([label = status](const std::string& line) { label->SetText(line); });
  placeViewer(nullptr);
  viewer->SetInspectorCallback([this](const InspectorLine* line) { placeViewer(line); });
  window.SetTitle(std::string("Glimm ") + version + " - " + baseName(path) + " [" + loaded.format + "]");
  window.SetShownFile(path);
  watchShown();
  followTable();
  viewer->Refresh();
}

void Shell::saveSettings() {
  if (!viewer) return;
  savedSmooth = viewer->Smooth();
  savedBT709 = viewer->BT709();
  savedFlipY = viewer->FlipY();
  savedOptions = viewer->Options();
  savedRegion = viewer->Region();
}

void Shell::placeViewer(const InspectorLine* line) {
  const bool metrics = line && !line->metrics.empty();
  if (line) {
    inspectorValues->SetText(line->values);
    inspectorImage->SetText(line->image);
    metricsLine->SetText(line->metrics);
  }
  // Rebuilt only when the content does not have the wanted shape yet: the
  // viewer, over the inspector bar, over the metrics line, over the status bar.
  std::vector<std::shared_ptr<tk::CanvasObject>> under;
  if (line) under.push_back(inspectorBar);
  if (metrics) under.push_back(metricsLine);
  bool placed = borderContainer && borderContainer->Bottom() == statusBar;
  std::shared_ptr<tk::CanvasObject> at = placed ? borderContainer->Center() : nullptr;
  for (auto it = under.rbegin(); placed && it != under.rend(); ++it) {
    const auto* b = dynamic_cast<const tk::Border*>(at.get());
    placed = b && b->Bottom() == *it;
    at = placed ? b->Center() : nullptr;
  }
  if (placed && at == viewer) return;
  std::shared_ptr<tk::CanvasObject> centre = viewer;
  for (const auto& bar : under) centre = std::make_shared<tk::Border>(bar, centre);
  borderContainer = std::make_shared<tk::Border>(statusBar, centre);
  window.SetContent(borderContainer);
}

void Shell::openPaths(std::vector<std::string> paths) {
  if (paths.empty()) return;
  saveSettings();
  imgPaths = std::move(paths);
  currentIdx = 0;
  setupImage(imgPaths[0]);
}

void Shell::showNextImage() {
  const auto n = static_cast<int64_t>(imgPaths.size());
  if (n < 2) return;
  saveSettings();
  currentIdx = (currentIdx + 1) % n;
  setupImage(imgPaths[currentIdx]);
}

void Shell::showPreviousImage() {
  const auto n = static_cast<int64_t>(imgPaths.size());
  if (n < 2) return;
  saveSettings();
  currentIdx = (currentIdx + n - 1) % n;
  setupImage(imgPaths[currentIdx]);
}

}  // namespace glimm
