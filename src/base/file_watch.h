#pragma once
// Watching one file for being rewritten, renamed over, deleted or made anew.
// The kernel's notification (inotify) watches the file's folder, where a
// rename into place shows, and when the path is a symbolic link the folder
// of the file it leads to as well, where that file is rewritten; a thread of the watch's own sleeps until the
// kernel reports something, so a quiet file costs nothing. Once the file has
// settled (settle.h), notify runs on that thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace glimm {

// Which version of a file is there: a rewrite changes its size or time, a
// rename over it the inode. A path that names nothing has the default stamp.
struct FileStamp {
  int64_t size = -1;
  int64_t mtimeNs = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const std::string& path);

struct FileChange {
  bool exists = true;    // the path names a file now
  bool writing = false;  // a writer may still hold it open (written, not closed since)
};

class FileWatch {
 public:
  using Notify = std::function<void(FileChange)>;
  // Starts watching path; when it cannot, Error says why and notify never runs.
  FileWatch(const std::string& path, Notify notify);
  // Stops the thread: notify has returned and does not run again.
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  const std::string& Error() const { return error_; }
  // Looks at the file again once it has been quiet a while (any thread):
  // what was read of it was cut short.
  void Retry();

 private:
  // A name in a watched folder whose events are the file's.
  struct Watched {
    int folder;  // the inotify watch descriptor
    std::string name;
  };
  bool watch(const std::string& path);  // false with error_ said
  void run(const std::string& path);

  std::vector<Watched> watched_;

  int inotify_ = -1;
  int wake_ = -1;  // an eventfd that ends the thread's wait
  std::atomic<bool> stop_{false};
  std::atomic<bool> retry_{false};
  Notify notify_;
  std::string error_;
  std::thread thread_;
};

}  // namespace glimm
