#pragma once
// A top-level window: title, size, content, dialogs and the handlers for
// dropped files and typed keys, a timer and work posted from other threads.
// The state is plain (the posted work alone is under a lock); ShowAndRun
// hands it to the backend, which opens the window and runs the event loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/progress.h"
#include "toolkit/canvas.h"
#include "toolkit/uri.h"

namespace tk {

// A typed key: its name by the key-name rules ("A", "1", "Left", "F1", "+"),
// empty when the key has none.
struct KeyEvent {
  std::string name;
};

// Dropped items in drop order; an entry may be null.
using DropHandler = std::function<void(Position, const std::vector<std::shared_ptr<const URI>>&)>;
using KeyHandler = std::function<void(const KeyEvent&)>;

class Dialog;

// A new window's content area, in units, until it is resized (the viewer's
// window keeps it at start-up).
inline constexpr Size initialContentSize{1080, 720};

// Connects to the display through the backend in use (platform.h), which
// may start preparing the window (the GL driver, the fonts) in the
// background; returns an empty string, or why there is no display.
// ShowAndRun connects when this has not been called.
std::string ConnectDisplay();

// The display's ICC profile (the X root window's _ICC_PROFILE), read once,
// through the backend in use; empty when the display has none or there is
// no display.
std::vector<uint8_t> DisplayProfile();

class Window {
 public:
  explicit Window(std::string title);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void SetTitle(std::string t);
  const std::string& Title() const { return title_; }
  // The file the window shows, as it was opened (absolute, or relative to the
  // working folder; empty for none). An open dialog over the window starts in
  // its folder.
  void SetShownFile(std::string path) { shownFile_ = std::move(path); }
  const std::string& ShownFile() const { return shownFile_; }
  // The size of the content area in units (pixels times the screen's content
  // scale, so pixels on a standard screen); initialContentSize until resized.
  void Resize(Size s);
  Size ContentSize() const { return size_; }
  void SetContent(std::shared_ptr<CanvasObject> c);  // null leaves the window empty
  const std::shared_ptr<CanvasObject>& Content() const { return content_; }
  // An object drawn over the content at its minimum size, centred; it takes
  // no input (the pointer still reaches the content under it). Null: none.
  void SetOverlay(std::shared_ptr<CanvasObject> o) { overlay_ = std::move(o); }
  const std::shared_ptr<CanvasObject>& Overlay() const { return overlay_; }
  // Full screen: the content fills the screen. Off again, the window
  // returns to the size and place it had.
  void SetFullScreen(bool on) { fullScreen_ = on; }
  bool FullScreen() const { return fullScreen_; }
  void SetIcon(std::shared_ptr<const glimm::Image> icon) { icon_ = std::move(icon); }
  const std::shared_ptr<const glimm::Image>& Icon() const { return icon_; }
  // The application's identifier, which the window system uses to tie the window to its desktop entry.
  void SetAppId(std::string id) { appId_ = std::move(id); }
  const std::string& AppId() const { return appId_; }

  // Text for the system clipboard, which the window offers from its next
  // frame on (each call offers it anew, even the same text).
  void SetClipboard(std::string text) {
    clipboard_ = std::move(text);
    ++clipboardSerial_;
  }
  const std::string& Clipboard() const { return clipboard_; }
  uint64_t ClipboardSerial() const { return clipboardSerial_; }

  void SetOnDropped(DropHandler h) { onDropped_ = std::move(h); }
  void SetOnTypedKey(KeyHandler h) { onTypedKey_ = std::move(h); }

  // Open dialogs, oldest first. Dialog::Show and Dialog::Close maintain it.
  const std::vector<std::shared_ptr<Dialog>>& Dialogs() const { return dialogs_; }
  void AddDialog(std::shared_ptr<Dialog> d);
  void RemoveDialog(const Dialog* d);

  // Opens the window and runs the event loop until the window is closed;
  // returns an empty string then, or at once why there is no window ("cannot
  // open display", "no usable OpenGL 3.0 context").
  std::string ShowAndRun();

  // Runs work (which must not touch toolkit objects) and returns when it is
  // done. While the window is shown, the work runs on a worker thread and the
  // window stays alive: it keeps drawing its current content, shows the
  // progress over the status bar from 300 ms on, holds back keys, pointer,
  // wheel and drops and delivers them after the work in the order they came,
  // and its close button ends the process at once with status 0. After
  // ConnectDisplay and before the window is shown, the work runs on a worker
  // while the window is being created; with no display, on the calling thread.
  void RunBusy(const std::function<void()>& work, const glimm::Progress& progress);

  // One callback, run on the GUI thread by the event loop once `delay` has
  // passed (a later call replaces it); the loop sleeps until then when there
  // is nothing else to do. StopTimer drops it.
  void StartTimer(std::chrono::milliseconds delay, std::function<void()> fn);
  void StopTimer() { timer_ = nullptr; }
  bool TimerRunning() const { return timer_ != nullptr; }
  std::chrono::steady_clock::time_point TimerDue() const { return timerDue_; }
  // Runs the callback when it is due (the backend's loop; also the test seam).
  void FireTimerIfDue(std::chrono::steady_clock::time_point now);

  // Runs fn on the GUI thread as soon as the event loop is free (not in the
  // middle of RunBusy's work), waking the loop if it sleeps. The one call
  // that may come from any thread: a thread that waits on something else
  // (a watched file) hands its news over this way.
  void Post(std::function<void()> fn);
  // Runs what was posted, in order (the backend's loop; also the test seam).
  void RunPosted();
  bool PostedPending() const;

  // Deliver input as the backend does (also the test seams).
  void TypeKey(const KeyEvent& ev);
  void Drop(Position p, const std::vector<std::shared_ptr<const URI>>& items);

 private:
  std::string title_;
  std::string shownFile_;
  Size size_ = initialContentSize;
  std::shared_ptr<CanvasObject> content_;
  std::shared_ptr<CanvasObject> overlay_;
  bool fullScreen_ = false;
  std::shared_ptr<const glimm::Image> icon_;
  std::string appId_;
  std::string clipboard_;
  uint64_t clipboardSerial_ = 0;
  DropHandler onDropped_;
  KeyHandler onTypedKey_;
  std::vector<std::shared_ptr<Dialog>> dialogs_;
  std::function<void()> timer_;
  std::chrono::steady_clock::time_point timerDue_;
  mutable std::mutex postedLock_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace tk
