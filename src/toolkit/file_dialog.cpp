#include "toolkit/file_dialog.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/path.h"
#include "toolkit/text.h"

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

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return ResolvePath("/", h);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return ResolvePath("/", pw->pw_dir);
  return "/";
}

// Case-folded code points, for comparing typed text with names.
std::u32string Folded(std::string_view s) {
  std::u32string out;
  while (!s.empty()) {
    char32_t cp = 0xFFFD;
    size_t n = DecodeUtf8(s, cp);
    if (n == 0) cp = 0xFFFD, n = 1;
    out += LowerCase(cp);
    s.remove_prefix(n);
  }
  return out;
}

}  // namespace

// The dialog starts in the folder of the file its window shows, else in the
// working folder, and offers both among its places.
FileOpenDialog::FileOpenDialog(FileOpenCallback cb, Window& parent)
    : Dialog("Open File", parent), cb_(std::move(cb)), folder_(WorkingFolder()) {
  places_ = {{"Home", HomeFolder()}, {"Working folder", folder_}};
  if (parent.ShownFile().empty()) return;
  const std::string file = ResolvePath(folder_, parent.ShownFile());
  folder_ = ParentFolder(file);
  places_.push_back({"Folder of " + glimm::baseName(file), folder_});
}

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
  static uint64_t listings = 0;  // unique across dialogs, so one never passes for another
  listing_ = ++listings;
  selected_ = -1;
  if (focus_ == DialogFocus::List && !entries_.empty()) Select(0);
  typed_.clear();
  pathText_ = folder_;
}

void FileOpenDialog::OpenFolder(const std::string& path) {
  folder_ = ResolvePath(folder_, path);
  list();
}

void FileOpenDialog::Up() {
  const std::string left = glimm::baseName(folder_);
  OpenFolder("..");
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].folder && entries_[i].name == left) Select(static_cast<int>(i));
}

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

void FileOpenDialog::SetFocus(DialogFocus f) {
  if (f == focus_) return;
  focus_ = f;
  typed_.clear();
  if (f == DialogFocus::List && selected_ < 0 && !entries_.empty()) Select(0);
  focusPath_ = f == DialogFocus::Path;
}

bool FileOpenDialog::Key(DialogKey k) {
  if (done_) return false;
  using F = DialogFocus;
  static constexpr F cycle[] = {F::List, F::Path, F::Open, F::Cancel};
  if (k == DialogKey::Tab || k == DialogKey::BackTab) {
    // From no focus, Tab starts at the list and Shift+Tab at the last control.
    const bool back = k == DialogKey::BackTab;
    auto at = std::find(std::begin(cycle), std::end(cycle), focus_);
    int i = at == std::end(cycle) ? (back ? 0 : -1) : static_cast<int>(at - std::begin(cycle));
    i = (i + (back ? 3 : 1)) % 4;
    SetFocus(cycle[i]);
    return true;
  }
  if (focus_ == F::None) return false;
  if (k == DialogKey::Escape) {
    Cancel();
    return true;
  }
  switch (focus_) {
    case F::List:
      switch (k) {
        case DialogKey::Up: MoveSelection(-1); break;
        case DialogKey::Down: MoveSelection(1); break;
        case DialogKey::PageUp: MoveSelection(-pageRows_); break;
        case DialogKey::PageDown: MoveSelection(pageRows_); break;
        case DialogKey::Home: Select(entries_.empty() ? -1 : 0); break;
        case DialogKey::End: Select(static_cast<int>(entries_.size()) - 1); break;
        case DialogKey::Enter: ChooseSelected(); break;
        case DialogKey::Backspace: Up(); break;
        default: break;  // Space arrives as typed text
      }
      return true;
    case F::Path:
      if (k != DialogKey::Enter) return false;  // the text field's own
      SetPath(pathText_);
      return true;
    case F::Open:
    case F::Cancel:
      if (k == DialogKey::Enter || k == DialogKey::Space) Press(focus_);
      return true;
    case F::None: break;
  }
  return false;
}

void FileOpenDialog::Press(DialogFocus button) {
  if (button == DialogFocus::Cancel) return Cancel();
  if (selected_ >= 0) return ChooseSelected();
  if (pathText_ != folder_) SetPath(pathText_);
}

void FileOpenDialog::Type(std::string_view text, Clock::time_point at) {
  if (done_ || focus_ != DialogFocus::List || text.empty()) return;
  const bool fresh = typed_.empty() || at - typedAt_ > kTypeAheadPause;
  typedAt_ = at;
  typed_ = fresh ? std::string(text) : typed_ + std::string(text);
  const std::u32string folded = Folded(typed_);
  // A fresh start, or one letter typed again and again ("aaa"), moves on to
  // the next entry with that letter; a longer text first tries the entry
  // already selected.
  const bool repeated = std::all_of(folded.begin(), folded.end(), [&](char32_t c) { return c == folded[0]; });
  std::string prefix = typed_;
  int from = selected_;
  if (fresh || repeated) {
    prefix = EncodeUtf8(folded[0]);
    from = selected_ + 1;
  }
  if (int i = findPrefix(prefix, std::max(from, 0)); i >= 0) Select(i);
}

int FileOpenDialog::findPrefix(const std::string& prefix, int from) const {
  const std::u32string p = Folded(prefix);
  const int n = static_cast<int>(entries_.size());
  for (int k = 0; k < n; ++k) {
    const int i = (from + k) % n;
    const std::u32string name = Folded(entries_[i].name);
    if (name.compare(0, p.size(), p) == 0) return i;
  }
  return -1;
}

}  // namespace tk
