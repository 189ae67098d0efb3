// Watching the shown file and reading it again when it changes.
#include <ctime>

#include "imageio/load.h"
#include "main/shell.h"

namespace glimm {

namespace {

std::string clockNow() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

}  // namespace

void Shell::cycleWatch() {
  watchMode = watchMode == WatchMode::Off      ? WatchMode::Reload
              : watchMode == WatchMode::Reload ? WatchMode::Compare
                                               : WatchMode::Off;
  watchShown();
}

void Shell::watchShown() {
  // The old watch's thread ends before the new one starts; what it posted
  // and has not run yet carries the old generation and is dropped.
  watch.reset();
  ++watchGeneration;
  reloads = 0;
  failedOnce.reset();
  if (!viewer) return;
  if (watchMode == WatchMode::Off) {
    if (!viewer->Note().empty()) viewer->SetNote("");
    return;
  }
  watch = std::make_unique<FileWatch>(shownPath, [this, gen = watchGeneration](FileChange change) {
    window.Post([this, gen, change] {
      if (gen == watchGeneration) reloadShown(change);
    });
  });
  if (!watch->Error().empty())
    viewer->SetNote(watch->Error());
  else
    viewer->SetNote(watchMode == WatchMode::Compare ? "watching, comparing with the version before" : "watching");
}

void Shell::reloadShown(FileChange change) {
  if (!viewer || !watch) return;
  if (!change.exists) {
    viewer->SetNote("file deleted: last version shown");
    return;
  }
  const FileStamp before = stampOf(shownPath);
  FrameQuery q;
  q.index = viewer->picture()->info.frameIndex;
  LoadResult loaded;
  Progress progress;
  window.RunBusy([&] { loaded = loadFrame(shownPath, q, &progress); }, progress);
  const FileStamp after = stampOf(shownPath);
  if (after != before) {  // written while it was read: what was read may be half
    watch->Retry();
    return;
  }
  // A decode that ends early fails, or shows damage read past (libjpeg fills
  // in what a file cut short lacks): either may be a write in progress. A
  // writer that still holds the file open closes it later, which the watch
  // reports; one cut short by a pause gets one more look. The same version
  // read twice is what the file holds: its error is said, its damage shown.
  if (loaded.err || !loaded.image.meta.damage.empty()) {
    if (change.writing) return;
    if (failedOnce != after) {
      failedOnce = after;
      watch->Retry();
      return;
    }
    if (loaded.err) {
      viewer->SetNote("reload failed: " + loaded.err.text());
      return;
    }
  }
  failedOnce.reset();
  PicturePtr previous = viewer->picture();
  viewer->SetPicture(makePicture(std::move(loaded.image), {loaded.format, q.index, q.count, q.delayMs, q.frameRate}));
  if (watchMode == WatchMode::Compare) {
    reference = std::move(previous);
    referencePath = shownPath;
    viewer->SetReference(reference);
  }
  followTable();  // the pair is another
  viewer->SetNote("reloaded " + clockNow() + " (#" + std::to_string(++reloads) + ")");
}

}  // namespace glimm
