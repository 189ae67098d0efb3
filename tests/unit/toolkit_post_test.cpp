// Handing work to the GUI thread: what other threads post wakes the
// backend's loop and runs, in order, only when the loop runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "toolkit/platform.h"
#include "toolkit/window.h"

namespace tk {
namespace {

class CountingBackend : public Backend {
 public:
  std::string ConnectDisplay() override { return "none"; }
  std::string ShowAndRun(Window&) override { return "none"; }
  void RunBusy(Window&, const std::function<void()>& work, const glimm::Progress&) override { work(); }
  std::vector<uint8_t> DisplayProfile() override { return {}; }
  void Wake() override { ++wakes; }
  std::atomic<int> wakes{0};
};

TEST(WindowPost, RunsOnTheLoopInOrderAfterWakingIt) {
  CountingBackend backend;
  UseBackend(backend);
  Window win("posts");
  std::string ran;
  std::thread other([&] {
    for (char c : std::string("abc")) win.Post([&ran, c] { ran += c; });
  });
  other.join();
  EXPECT_EQ(backend.wakes, 3);
  EXPECT_EQ(ran, "") << "nothing runs before the loop runs it";
  EXPECT_TRUE(win.PostedPending());
  // What runs may post again: that waits for the next turn of the loop.
  win.Post([&] {
    win.Post([&ran] { ran += 'e'; });
    ran += 'd';
  });
  win.RunPosted();
  EXPECT_EQ(ran, "abcd");
  EXPECT_TRUE(win.PostedPending());
  win.RunPosted();
  EXPECT_EQ(ran, "abcde");
  EXPECT_FALSE(win.PostedPending());
  UseBackend(NullBackend());
}

}  // namespace
}  // namespace tk
