// The file watch on a real folder: a write in place, a rename over the file,
// a deletion and a new file, a writer still holding the file, a retry asked
// for, and a link to a file in another folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "base/file_watch.h"
#include "main_support.h"

namespace glimm {
namespace {

using test::ScratchDir;
using test::writeBytes;

// What the watch reported, as its thread reports it.
class Reports {
 public:
  FileWatch::Notify sink() {
    return [this](FileChange c) {
      std::lock_guard lock(m_);
      got_.push_back(c);
      cv_.notify_all();
    };
  }
  // The next report; fails the test when none comes within a long while.
  FileChange next() {
    std::unique_lock lock(m_);
    if (!cv_.wait_for(lock, std::chrono::seconds(10), [this] { return !got_.empty(); })) {
      ADD_FAILURE() << "no report";
      return {};
    }
    FileChange c = got_.front();
    got_.pop_front();
    return c;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<FileChange> got_;
};

TEST(FileWatch, ReportsEachWayTheFileChanges) {
  ScratchDir dir;
  const std::string path = dir / "a.png";
  writeBytes(path, "one");
  Reports reports;
  FileWatch watch(path, reports.sink());
  ASSERT_EQ(watch.Error(), "");

  writeBytes(path, "two");
  FileChange c = reports.next();
  EXPECT_TRUE(c.exists);
  EXPECT_FALSE(c.writing);
  EXPECT_EQ(stampOf(path).size, 3);

  writeBytes(dir / "a.tmp", "three");
  ASSERT_EQ(std::rename((dir / "a.tmp").c_str(), path.c_str()), 0);
  c = reports.next();
  EXPECT_TRUE(c.exists);
  EXPECT_EQ(stampOf(path).size, 5);

  ASSERT_EQ(std::remove(path.c_str()), 0);
  c = reports.next();
  EXPECT_FALSE(c.exists);
  EXPECT_EQ(stampOf(path), FileStamp{});

  // Made anew by a writer that holds it open, then closes it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "half", 4), 4);
  c = reports.next();
  EXPECT_TRUE(c.exists);
  EXPECT_TRUE(c.writing);
  close(fd);
  // A slow test may see the creation and the write apart: both while writing.
  while (c.writing && !::testing::Test::HasFailure()) c = reports.next();

  watch.Retry();
  c = reports.next();
  EXPECT_TRUE(c.exists);
}

// A path that is a link is watched where its file is, too: rewriting the
// file in its own folder is seen, as is the link pointed elsewhere.
TEST(FileWatch, FollowsASymbolicLinkToItsFile) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "store").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "view").c_str(), 0755), 0);
  const std::string file = dir / "store/a.png", link = dir / "view/a.png";
  writeBytes(file, "one");
  writeBytes(dir / "store/b.png", "other");
  ASSERT_EQ(symlink("../store/a.png", link.c_str()), 0);
  Reports reports;
  FileWatch watch(link, reports.sink());
  ASSERT_EQ(watch.Error(), "");

  writeBytes(file, "two!");
  FileChange c = reports.next();
  EXPECT_TRUE(c.exists);
  EXPECT_EQ(stampOf(link).size, 4);

  ASSERT_EQ(std::remove(link.c_str()), 0);
  ASSERT_EQ(symlink("../store/b.png", link.c_str()), 0);
  c = reports.next();
  while (!c.exists && !::testing::Test::HasFailure()) c = reports.next();  // the removal, then the new link
  EXPECT_EQ(stampOf(link).size, 5);
}

TEST(FileWatch, AFolderThatCannotBeWatchedIsSaid) {
  Reports reports;
  FileWatch watch("/nonexistent-folder-of-glimm/a.png", reports.sink());
  EXPECT_EQ(watch.Error().rfind("cannot watch /nonexistent-folder-of-glimm: ", 0), 0u) << watch.Error();
  watch.Retry();  // nothing to retry: no thread, no report
}

TEST(FileStamp, TellsVersionsApart) {
  ScratchDir dir;
  const std::string path = dir / "a";
  writeBytes(path, "abc");
  const FileStamp a = stampOf(path);
  EXPECT_EQ(a.size, 3);
  EXPECT_EQ(stampOf(path), a);
  writeBytes(dir / "b", "abc");
  ASSERT_EQ(std::rename((dir / "b").c_str(), path.c_str()), 0);
  EXPECT_NE(stampOf(path), a) << "a rename over it: another inode";
}

}  // namespace
}  // namespace glimm
