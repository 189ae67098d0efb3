#pragma once
// The file-open dialog: browses folders inside the window and hands the
// chosen file, already open for reading, to a completion callback.
//
// Its state is plain and drivable without a display (Choose, Up, SetPath,
// Cancel, the selection); Draw shows it with ImGui. It starts in the working
// folder, lists folders (hidden ones left out; the path field reaches them)
// and the files that pass the extension filter, folders first, each in
// case-insensitive natural order.
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

class FileOpenDialog : public Dialog {
 public:
  // Must be owned by a std::shared_ptr (Show registers it with the window).
  FileOpenDialog(FileOpenCallback cb, Window& parent);

  // Extensions with their dot (".jpg"), compared ignoring case. Without a
  // filter every file is listed.
  void SetFilter(std::vector<std::string> exts);
  const std::vector<std::string>& Filter() const { return exts_; }

  // Lists the current folder and adds the dialog to the window's dialogs;
  // returns at once.
  void Show();

  // The folder shown (absolute), its entries, and a line explaining why the
  // folder (or a typed path) could not be used; empty when all is well.
  const std::string& Folder() const { return folder_; }
  const std::vector<FileEntry>& Entries() const { return entries_; }
  const std::string& Notice() const { return notice_; }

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

  // The keyboard selection: an index into Entries(), or -1 for none.
  int Selected() const { return selected_; }
  void Select(int index);
  void MoveSelection(int delta);  // clamped to the listing
  void ChooseSelected();

  void Draw();  // the body, once per frame while shown (the backend's)

 protected:
  void OnClosed() override;

 private:
  void list();
  void openFile(const std::string& path);
  void finish(std::unique_ptr<ReadCloser> rc, std::optional<std::string> err);

  FileOpenCallback cb_;
  std::vector<std::string> exts_;
  std::string folder_;
  std::vector<FileEntry> entries_;
  std::string notice_;
  int selected_ = -1;
  bool done_ = false;  // the outcome has been delivered

  // Drawing state.
  std::string pathText_;
  bool scrollToSelection_ = false;
};

}  // namespace tk
