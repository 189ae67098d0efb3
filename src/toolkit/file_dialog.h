#pragma once
// The file-open dialog: browses folders inside the window and hands the
// chosen file, already open for reading, to a completion callback.
//
// Its state is plain and drivable without a display (Choose, Up, SetPath,
// Cancel, the selection, the keyboard); the backend draws it from that state. It starts
// in the folder of the file shown behind it, else in the working folder,
// lists folders (hidden ones left out; the path field reaches them) and the
// files that pass the extension filter, folders first, each in
// case-insensitive natural order, with their size and modification time.
//
// Keyboard: its controls start unfocused (keys go to the window behind).
// Tab focuses the list with its first entry selected; Tab and Shift+Tab then
// cycle list, path field, Open and Cancel. In the list Up, Down, Page Up,
// Page Down, Home and End move the selection, Enter opens a file or enters a
// folder, Backspace goes to the parent folder and typed text selects the
// next entry starting with it (the text starts afresh after a pause). Enter
// or Space presses a focused button, Enter in the path field takes the typed
// path, and Escape cancels from any control.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/dialogs.h"
#include "toolkit/file_list.h"
#include "toolkit/window.h"

namespace tk {

// A file open for reading, with the location it was opened from. Owns the
// descriptor: Close closes it, and so does destruction if still open.
class ReadCloser {
 public:
  ReadCloser(int fd, URI uri) : fd_(fd), uri_(std::move(uri)) {}
  ~ReadCloser() { Close(); }
  ReadCloser(const ReadCloser&) = delete;
  ReadCloser& operator=(const ReadCloser&) = delete;

  const URI& Uri() const { return uri_; }
  int Fd() const { return fd_; }  // -1 once closed
  void Close();

 private:
  int fd_;
  URI uri_;
};

// Exactly one outcome per dialog: (reader, nullopt) a file was chosen and
// opened; (nullptr, error text) the chosen file could not be opened;
// (nullptr, nullopt) the dialog was cancelled or closed.
using FileOpenCallback = std::function<void(std::unique_ptr<ReadCloser>, std::optional<std::string> err)>;

enum class DialogKey { Tab, BackTab, Up, Down, PageUp, PageDown, Home, End, Enter, Backspace, Escape, Space };
enum class DialogFocus { None, List, Path, Open, Cancel };

// A shortcut to a folder, shown above the listing.
struct Place {
  std::string label;
  std::string folder;
  bool operator==(const Place&) const = default;
};

class FileOpenDialog : public Dialog {
 public:
  using Clock = std::chrono::steady_clock;
  // Typed text that follows the last character within this time extends it.
  static constexpr Clock::duration kTypeAheadPause = std::chrono::milliseconds(1000);

  // Must be owned by a std::shared_ptr (Show registers it with the window).
  FileOpenDialog(FileOpenCallback cb, Window& parent);

  // Extensions with their dot (".jpg"), compared ignoring case. Without a
  // filter every file is listed.
  void SetFilter(std::vector<std::string> exts);
  const std::vector<std::string>& Filter() const { return exts_; }

  // Lists the current folder and adds the dialog to the window's dialogs;
  // returns at once.
  void Show();

  // Home, the working folder and the folder of the shown file (when there is
  // one), labelled "Home", "Working folder" and "Folder of <file name>".
  const std::vector<Place>& Places() const { return places_; }

  // The folder shown (absolute), its entries, and a line explaining why the
  // folder (or a typed path) could not be used; empty when all is well.
  const std::string& Folder() const { return folder_; }
  const std::vector<FileEntry>& Entries() const { return entries_; }
  const std::string& Notice() const { return notice_; }
  // A number unique to each listing (of any dialog), so that what is derived
  // from one is done once.
  uint64_t Listing() const { return listing_; }

  // Navigation and choice, as the controls do them.
  void OpenFolder(const std::string& path);  // absolute, or relative to Folder()
  void Up();
  // A folder of the listing is entered (".." goes up); a file is opened and
  // the outcome delivered.
  void Choose(const std::string& name);
  // Typed text: a folder is entered, an existing file is chosen; a path that
  // cannot be reached is reported in Notice() and the dialog stays.
  void SetPath(const std::string& text);
  void Cancel() { Close(); }

  // The selection: an index into Entries(), or -1 for none. A new listing
  // starts unselected, or at its first entry while the list has the focus;
  // going up selects the folder just left.
  int Selected() const { return selected_; }
  void Select(int index);
  void MoveSelection(int delta);  // clamped to the listing
  void ChooseSelected();

  // The keyboard. Key returns whether the dialog took the key: keys go to
  // the window behind while no control has the focus (Tab always counts),
  // and the path field leaves its editing keys to the text field.
  DialogFocus Focus() const { return focus_; }
  void SetFocus(DialogFocus f);
  bool Key(DialogKey k);
  // Text typed while the list has the focus: type-ahead.
  void Type(std::string_view text, Clock::time_point at);
  // How many rows a page holds (the backend's, from the list's height).
  void SetPageRows(int rows) { pageRows_ = std::max(1, rows); }
  // The path field's text: the folder shown, or what was typed into it.
  const std::string& PathText() const { return pathText_; }
  void SetPathText(std::string text) { pathText_ = std::move(text); }

  // What the Open and Cancel buttons do (Open: the selected entry, else the
  // typed path).
  void Press(DialogFocus button);
  // Requests to whoever draws the dialog, each answered once: the path
  // field is to take the keyboard; the selection is to be scrolled into view.
  bool TakePathFocusRequest() { return std::exchange(focusPath_, false); }
  bool TakeScrollRequest() { return std::exchange(scrollToSelection_, false); }

 protected:
  void OnClosed() override;

 private:
  void list();
  void openFile(const std::string& path);
  void finish(std::unique_ptr<ReadCloser> rc, std::optional<std::string> err);
  int findPrefix(const std::string& prefix, int from) const;

  FileOpenCallback cb_;
  std::vector<std::string> exts_;
  std::string folder_;
  std::vector<Place> places_;
  std::vector<FileEntry> entries_;
  std::string notice_;
  uint64_t listing_ = 0;
  int selected_ = -1;
  bool done_ = false;  // the outcome has been delivered

  DialogFocus focus_ = DialogFocus::None;
  int pageRows_ = 10;
  std::string typed_;  // type-ahead text so far
  Clock::time_point typedAt_;
  std::string pathText_;

  // Requests to the drawing.
  bool scrollToSelection_ = false;
  bool focusPath_ = false;  // the text field is to take the keyboard
};

}  // namespace tk
