/*
 * Watches a file through inotify on its folder, and on its real target's folder when the path
 * leads elsewhere, reporting changes from a thread of its own. The constructor opens the inotify
 * and eventfd descriptors, adds the watches, then starts run. run sleeps in poll, feeds events on
 * the watched names into a Settle, and once that is due stats the path and calls notify. The
 * eventfd wakes the thread for Retry and for the destructor.
 */
#include "base/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/path.h"
#include "base/settle.h"

namespace glimm {

namespace {

// E.g. "a/b.png" gives "a", "b.png" gives "." and "/b.png" gives "/".
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What an event on the watched name means. A new file is about to be written.
FileEvent kindOf(uint32_t mask) {
  // Removal is tested first, so an event with both kinds counts as removed; IN_CREATE and
  // IN_MODIFY fall through to Modified.
  if (mask & (IN_DELETE | IN_MOVED_FROM)) return FileEvent::Removed;
  if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) return FileEvent::Finished;
  return FileEvent::Modified;
}

// Ends the thread's wait. The counter is far from full, so the write cannot fail.
void poke(int eventFd) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(eventFd, &one, sizeof one);
}

}  // namespace

FileStamp stampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, st.st_ino};
}

FileWatch::FileWatch(const std::string& path, Notify notify) : notify_(std::move(notify)) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotify_ < 0 || wake_ < 0) {
    error_ = std::string("cannot watch files: ") + std::strerror(errno);
    return;
  }
  if (!watch(path)) return;
  // A link's own folder shows the link replaced; its target's, the file
  // rewritten. A target that cannot be watched leaves the link's watch.
  if (char* real = realpath(path.c_str(), nullptr)) {
    const std::string target(real);
    std::free(real);
    if (folderOf(target) != folderOf(path) || baseName(target) != baseName(path)) {
      const std::string linkError = error_;
      // Restores the earlier error_, so the link's watch alone carries on.
      if (!watch(target)) error_ = linkError;
    }
  }
  // Started only after watched_ is complete, as run reads it with no lock.
  thread_ = std::thread([this, path] { run(path); });
}

bool FileWatch::watch(const std::string& path) {
  const std::string folder = folderOf(path);
  const int wd = inotify_add_watch(inotify_, folder.c_str(),
                                   IN_ONLYDIR | IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                       IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF);
  if (wd < 0) {
    error_ = "cannot watch " + folder + ": " + std::strerror(errno);
    return false;
  }
  watched_.push_back({wd, baseName(path)});
  return true;
}

FileWatch::~FileWatch() {
  stop_ = true;
  if (thread_.joinable()) {
    poke(wake_);
    thread_.join();
  }
  if (inotify_ >= 0) close(inotify_);
  if (wake_ >= 0) close(wake_);
}

void FileWatch::Retry() {
  if (!thread_.joinable()) return;
  // The flag is set before the poke so the woken thread sees it; retries before it wakes count as
  // one.
  retry_ = true;
  poke(wake_);
}

void FileWatch::run(const std::string& path) {
  Settle settle;
  alignas(inotify_event) char buf[8192];
  while (!stop_) {
    int timeout = -1;
    if (const auto due = settle.Due()) {
      // Rounded up, so poll does not wake just short of the due time and go round again with a
      // zero wait.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Settle::Clock::now()).count();
      timeout = static_cast<int>(left < 0 ? 0 : left);
    }
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    // An interrupted poll just goes round again; any other failure ends the thread, and notify
    // with it.
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) return;
    if (stop_) return;
    const auto now = Settle::Clock::now();
    if (fds[1].revents & POLLIN) {
      uint64_t n;
      if (read(wake_, &n, sizeof n) > 0 && retry_.exchange(false)) settle.Add(FileEvent::Retry, now);
    }
    if (fds[0].revents & POLLIN) {
      ssize_t len;
      // The descriptor is non-blocking, so this drains every queued event and stops once read
      // finds none.
      while ((len = read(inotify_, buf, sizeof buf)) > 0) {
        for (ssize_t at = 0; at < len;) {
          const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
          // Each record is the header plus ev->len bytes of name, so the next starts there.
          at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
          if (ev->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            // Events were lost, or the folder went: look at the file as it is.
            settle.Add(FileEvent::Finished, now);
          } else if (ev->len) {
            for (const Watched& w : watched_)
              if (w.folder == ev->wd && w.name == ev->name) settle.Add(kindOf(ev->mask), now);
          }
        }
      }
    }
    if (const auto due = settle.Due(); due && Settle::Clock::now() >= *due) {
      FileChange change;
      change.writing = settle.Take();
      struct stat st;
      // A path that now names a folder or nothing reports exists false.
      change.exists = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      notify_(change);
    }
  }
}

}  // namespace glimm
