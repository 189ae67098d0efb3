#include "toolkit/file_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/path.h"

namespace tk {

void ReadCloser::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

namespace {

std::string WorkingFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string("/") : ResolvePath("/", p.string());
}

}  // namespace

FileOpenDialog::FileOpenDialog(FileOpenCallback cb, Window& parent)
    : Dialog("Open File", parent), cb_(std::move(cb)), folder_(WorkingFolder()) {}

void FileOpenDialog::SetFilter(std::vector<std::string> exts) {
  exts_ = std::move(exts);
  if (IsShown()) list();
}

void FileOpenDialog::Show() {
  if (IsShown() || done_) return;
  list();
  Dialog::Show();
}

void FileOpenDialog::list() {
  FolderListing l = ListFolder(folder_, exts_);
  entries_ = std::move(l.entries);
  notice_ = std::move(l.error);
  selected_ = -1;
  pathText_ = folder_;
}

void FileOpenDialog::OpenFolder(const std::string& path) {
  folder_ = ResolvePath(folder_, path);
  list();
}

void FileOpenDialog::Up() { OpenFolder(".."); }

void FileOpenDialog::Choose(const std::string& name) {
  if (done_) return;
  if (name == "..") return Up();
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const FileEntry& e) { return e.name == name; });
  if (it == entries_.end()) return;
  std::string path = ResolvePath(folder_, name);
  if (it->folder) return OpenFolder(path);
  openFile(path);
}

void FileOpenDialog::SetPath(const std::string& text) {
  if (done_ || text.empty()) return;
  std::string path = ResolvePath(folder_, text);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return OpenFolder(path);
  // A dangling link exists as far as the user can see: choosing it reports
  // why it cannot be opened, like any other file.
  if (::lstat(path.c_str(), &st) != 0) {
    notice_ = PathError("open", path, errno);
    pathText_ = text;
    return;
  }
  openFile(path);
}

void FileOpenDialog::openFile(const std::string& path) {
  // Non-blocking so that a FIFO cannot hang the window; only regular files
  // are handed on, since the file is read again later by its path.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return finish(nullptr, PathError("open", path, errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return finish(nullptr, "open " + path + ": not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  finish(std::make_unique<ReadCloser>(fd, URI{"file", glimm::baseName(path), path, "file://" + path}), std::nullopt);
}

void FileOpenDialog::finish(std::unique_ptr<ReadCloser> rc, std::optional<std::string> err) {
  if (done_) return;
  done_ = true;
  // Closed before the callback runs, so that whatever it shows (an error
  // dialog) stands above the dialogs that remain. Closing may drop the last
  // reference to this dialog, so nothing of it is touched afterwards.
  FileOpenCallback cb = std::move(cb_);
  Close();
  if (cb) cb(std::move(rc), std::move(err));
}

void FileOpenDialog::OnClosed() { finish(nullptr, std::nullopt); }

void FileOpenDialog::Select(int index) {
  selected_ = (index >= 0 && index < static_cast<int>(entries_.size())) ? index : -1;
  scrollToSelection_ = true;
}

void FileOpenDialog::MoveSelection(int delta) {
  if (entries_.empty()) return;
  int last = static_cast<int>(entries_.size()) - 1;
  int from = selected_ < 0 ? (delta > 0 ? -1 : last + 1) : selected_;
  Select(std::clamp(from + delta, 0, last));
}

void FileOpenDialog::ChooseSelected() {
  if (selected_ >= 0) Choose(entries_[selected_].name);
}

}  // namespace tk
