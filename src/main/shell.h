#pragma once
// The application shell: the state start-up creates once (the current viewer,
// the window's content, the image list and the view settings carried from
// one image to the next) and the operations over it: opening an image into
// the window, stepping through the list, watching the shown file, and the
// key and drop handlers.
//
// Everything here runs on the GUI thread, one call at a time, so the slots
// carry no lock; the watch's thread only posts to the window.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_watch.h"
#include "main/first_load.h"
#include "main/play_clock.h"
#include "main/table_work.h"
#include "toolkit/canvas.h"
#include "toolkit/theme.h"
#include "toolkit/widgets.h"
#include "toolkit/window.h"
#include "viewer/glimmer.h"
#include "viewer/inspector.h"

namespace tk {
class ReadCloser;
}

namespace glimm {

// The area every newly opened image gets its first zoom against: the view of
// the initial 1080x720 window above its status bar, 1080x684. Fixed, whatever
// the window's size or scale.
inline constexpr int64_t clientW = static_cast<int64_t>(tk::initialContentSize.w);
inline constexpr int64_t clientH = static_cast<int64_t>(tk::initialContentSize.h - tk::theme::statusBarUnits);

// What W sets: the shown file unwatched, watched and reloaded when it
// changes, or reloaded with the version before each reload kept as the
// reference.
enum class WatchMode { Off, Reload, Compare };

struct Shell {
  // window must outlive the shell; statusBar holds status and is placed
  // under every image.
  Shell(tk::Window& window, std::shared_ptr<tk::Label> status, std::shared_ptr<tk::CanvasObject> statusBar,
        std::vector<std::string> imgPaths);

  tk::Window& window;
  std::shared_ptr<tk::Label> status;
  std::shared_ptr<tk::CanvasObject> statusBar;

  std::vector<std::string> imgPaths;
  std::string shownPath;                        // the file the viewer shows, read again for its other frames
  int64_t currentIdx = 0;                       // entry last handed to setupImage by the list
  std::shared_ptr<Glimmer> viewer;              // none until an image has loaded
  std::shared_ptr<tk::Border> borderContainer;  // the window's content, once there is one
  // The view settings carried to every new viewer: the three flags, the
  // optional modes as one value, and the marked region.
  bool savedSmooth = false;
  bool savedBT709 = false;
  bool savedFlipY = true;
  ViewOptions savedOptions;
  PicturePtr reference;       // the kept reference, or none
  std::string referencePath;  // the file it was read from
  // The marked region, carried to the next image it fits.
  std::optional<Rect> savedRegion;
  // The first path's load when start-up began it early (first_load.h):
  // setupImage takes it for that path, once.
  std::unique_ptr<FirstLoad> firstLoad;
  // The watch: a setting carried to every file shown, and the watch on the
  // shown one while it is on (watch.cpp). Kept here, not in the view's
  // options: only the shell acts on it, and the view needs no more than the
  // note it is given to show.
  WatchMode watchMode = WatchMode::Off;
  std::unique_ptr<FileWatch> watch;
  uint64_t watchGeneration = 0;  // tells news of the current watch from a stale one's
  int64_t reloads = 0;           // of the shown file since it was opened
  // The version of the file whose read failed once: a second failure of the
  // same version is an error to show, not a write in progress.
  std::optional<FileStamp> failedOnce;

  // The inspector line: the pixel's values on the left, what the image is at
  // the right end. Placed between the view and the status bar while the
  // viewer's inspector is on, so the status bar keeps its place.
  std::shared_ptr<tk::Label> inspectorValues;
  std::shared_ptr<tk::Label> inspectorImage;
  std::shared_ptr<tk::HBox> inspectorBar;
  // Under it, while the difference from the reference is shown: the pair's metrics.
  std::shared_ptr<tk::Label> metricsLine;

  // Loads path and shows it with the saved settings and a fresh first zoom,
  // or reports "Cannot load <base name>: <error>" in an error dialog and
  // changes nothing else.
  void setupImage(const std::string& path);

  // The viewer's flags and options become the saved ones (shell.cpp). No
  // viewer: nothing changes.
  void saveSettings();

  // Makes the window's content: the viewer above the status bar, with the
  // inspector line between them while line is not null (whose text it shows),
  // and the metrics line under that when the line has metrics.
  void placeViewer(const InspectorLine* line);

  // The frames, pages or entries of the shown file (frames.cpp): one step
  // back or on, wrapping at the ends, with zoom, pan and modes kept; a file
  // of one image: nothing happens. Play steps on by the clock at the file's
  // own rate (play_clock.h), skipping frames that are late, until toggled
  // again, a step key is pressed or another file opens.
  void showNextFrame();
  void showPreviousFrame();
  void togglePlay();
  bool stepFrame(int64_t dir);  // false when nothing was shown; dir may be any number of frames
  void stopPlaying();           // and the inspector line stops saying so
  // While playing: when the frame shown was due, and the rate achieved.
  PlayTime shownDue;
  PlayRate playRate;
  // Frame index of the shown file (with the reference stepped with it);
  // false when nothing was shown.
  bool showFrame(int64_t index);

  // Image list (shell.cpp).
  void openPaths(std::vector<std::string> paths);  // empty: nothing happens
  void showNextImage();                            // fewer than two paths: nothing happens
  void showPreviousImage();

  // The watch (watch.cpp). "W": off, reload, compare, off again; the watch
  // follows at once. watchShown watches the file shown (or nothing, when the
  // setting is off) and says so on its inspector line.
  void cycleWatch();
  void watchShown();
  // The watched file changed (on the GUI thread; the watch's own thread posts
  // it): reads it again into the view, zoom, pan, options and frame kept,
  // or keeps the last good picture and says why on the inspector line. A
  // read cut short by a writer is tried again once the file is quiet.
  void reloadShown(FileChange change);

  // Input handlers (keys.cpp, drop_handler.cpp).
  void handleKey(const tk::KeyEvent& ke);
  void showOpenDialog();  // "O": a new file-open dialog over the window
  void toggleFullScreen();
  void toggleKeyList();  // the command table's entries over the image
  // "K": keeps the image on screen as the reference, or forgets the kept one.
  // The reference stays while other images are opened.
  void toggleReference();
  // "J": the view moves to the next pixel where the image and the kept
  // reference differ; when none does and the reference steps with the
  // image, to the first differing pixel of the next frame that differs;
  // when none does, a message says the two are equal (pair.cpp).
  void showNextDifference();
  // The pair (pair.cpp): a reference from another file of several frames
  // steps with a file of several frames, frame number for frame number
  // (its last frame once it has no more); one from the file shown stays.
  bool referenceStepsWith(const std::string& path, int64_t frames) const;
  bool referenceStepped() const;  // with the file shown
  int64_t referenceIndexFor(int64_t index) const;
  // Frame index of the reference's file as a picture, or null with error
  // set; reads only the reference, so it may run beside the window.
  PicturePtr referenceFrame(int64_t index, std::string& error) const;
  void showDifferingFrame();
  // The per-frame table (table.cpp). "G": shows or hides its strip, with a
  // reference kept. followTable starts the table's work again for the pair
  // now shown when the strip is asked for, and stops it otherwise.
  void toggleFrameTable();
  void followTable();
  std::shared_ptr<FrameTable> table;
  std::unique_ptr<TableWork> tableWork;
  uint64_t tableGeneration = 0;  // tells rows of the current work from a stale one's
  bool tableBT709 = false;       // the standard its SSIM takes luma by, for images without planes
  // "E": what the view measures to the clipboard (copy_text.h).
  void copyMeasures();
  void onFileChosen(std::unique_ptr<tk::ReadCloser> uc, std::optional<std::string> err);
  void handleDrop(tk::Position pos, const std::vector<std::shared_ptr<const tk::URI>>& uris);
};

}  // namespace glimm
