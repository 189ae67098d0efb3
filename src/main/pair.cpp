// The kept reference and the image as a pair: K keeps or forgets it, a
// reference from another file of several frames steps with the image (the
// frame of the same number, or its last), and J looks for the next
// difference in the frame shown and then in the frames after it.
#include <algorithm>

#include "base/path.h"
#include "imageio/load.h"
#include "main/frame_reader.h"
#include "main/shell.h"
#include "toolkit/dialogs.h"

namespace glimm {

bool Shell::referenceStepsWith(const std::string& path, int64_t frames) const {
  return reference && referencePath != path && reference->info.frameCount > 1 && frames > 1;
}

bool Shell::referenceStepped() const {
  return viewer && referenceStepsWith(shownPath, viewer->picture()->info.frameCount);
}

int64_t Shell::referenceIndexFor(int64_t index) const { return std::min(index, reference->info.frameCount - 1); }

PicturePtr Shell::referenceFrame(int64_t index, std::string& error) const {
  const PictureInfo& kept = reference->info;
  FrameQuery q;
  q.index = index;
  q.count = kept.frameCount;
  if (index == kept.frameIndex + 1) q.before = &reference->image;
  LoadResult r = loadFrame(referencePath, q);
  if (r.err) {
    error = "Cannot load frame " + std::to_string(index + 1) + " of the reference " + baseName(referencePath) + ": " +
            r.err.text();
    return nullptr;
  }
  return makePicture(std::move(r.image), {kept.format, index, kept.frameCount, q.delayMs, q.frameRate});
}

void Shell::toggleReference() {
  if (!viewer) return;
  reference = reference ? nullptr : viewer->picture();
  referencePath = reference ? shownPath : "";
  viewer->SetReference(reference);
  followTable();
}

void Shell::showNextDifference() {
  if (!viewer || !viewer->Reference()) return;
  if (viewer->NextDifference()) return;
  if (referenceStepped()) {
    showDifferingFrame();
    return;
  }
  const Image& ref = *viewer->referenceLook().image;
  std::string msg = "The image and the kept reference hold the same samples";
  if (ref.width != viewer->imgW || ref.height != viewer->imgH)
    msg.append(" over their common ")
        .append(std::to_string(std::min(ref.width, viewer->imgW)))
        .append("x")
        .append(std::to_string(std::min(ref.height, viewer->imgH)))
        .append(" area; their sizes differ");
  tk::ShowInformation("No difference", msg + ".", window);
}

void Shell::showDifferingFrame() {
  const PictureInfo shown = viewer->picture()->info;
  const PictureInfo kept = reference->info;
  const int64_t n = shown.frameCount;
  // The frames after the one shown, wrapping past the last, each beside the
  // reference's frame it is stepped with.
  FrameReader image(shownPath, n), ref(referencePath, kept.frameCount);
  int64_t found = -1;
  std::string error;
  Progress progress;
  window.RunBusy(
      [&] {
        for (int64_t k = 1; k < n && found < 0; ++k) {
          const int64_t i = (shown.frameIndex + k) % n;
          const Image* a = image.at(i, error);
          const Image* b = a ? ref.at(referenceIndexFor(i), error) : nullptr;
          if (!b) return;
          if (nextDifference(*a, *b, -1, 0)) found = i;
          progress.Set(static_cast<double>(k) / static_cast<double>(n));
        }
      },
      progress);
  if (!error.empty()) {
    tk::ShowError("Cannot load " + error, window);
    return;
  }
  if (found < 0) {
    tk::ShowInformation("No difference", "No difference in " + std::to_string(n) + " frames", window);
    return;
  }
  stopPlaying();
  const int64_t refIndex = ref.index(), delay = image.delayMs(), refDelay = ref.delayMs();
  const double rate = image.frameRate(), refRate = ref.frameRate();
  reference = makePicture(ref.take(), {kept.format, refIndex, kept.frameCount, refDelay, refRate});
  viewer->SetPictures(makePicture(image.take(), {shown.format, found, n, delay, rate}), reference);
  viewer->NextDifference(true);
}

}  // namespace glimm
