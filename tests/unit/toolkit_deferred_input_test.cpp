// Input that arrives while the window is busy waits, and then goes in the
// order it came, with a pause after anything that made the window busy again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/backend/deferred.h"

namespace tk::backend {
namespace {

class DeferredInputTest : public ::testing::Test {
 protected:
  std::function<void()> event(std::string name) {
    return [this, name] { log.push_back(name); };
  }
  // An event whose handling runs a long piece of work (opens an image), during
  // which more input arrives.
  std::function<void()> load(std::string name, std::vector<std::string> arriving) {
    return [this, name, arriving] {
      log.push_back(name);
      in.BeginBusy();
      for (const auto& a : arriving) in.Arrive(event(a));
      in.EndBusy();
    };
  }
  DeferredInput in;
  std::vector<std::string> log;
};

TEST_F(DeferredInputTest, IdleInputGoesAtOnce) {
  in.Arrive(event("a"));
  in.Arrive(event("b"));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(in.Pending());
}

TEST_F(DeferredInputTest, BusyInputWaitsThenGoesInArrivalOrder) {
  in.BeginBusy();
  in.Arrive(event("key N"));
  in.Arrive(event("wheel"));
  in.Arrive(event("drop"));
  in.Replay();  // nothing goes while still busy
  EXPECT_TRUE(log.empty());
  in.EndBusy();
  // Input after the work but before the replay queues behind the rest.
  in.Arrive(event("key +"));
  EXPECT_TRUE(log.empty());
  in.Replay();
  EXPECT_EQ(log, (std::vector<std::string>{"key N", "wheel", "drop", "key +"}));
  EXPECT_FALSE(in.Pending());
}

TEST_F(DeferredInputTest, ReplayPausesAfterALoadSoItsResultIsDrawnFirst) {
  in.BeginBusy();
  in.Arrive(load("N", {"arrived during the second load"}));
  in.Arrive(event("wheel"));
  in.EndBusy();
  in.Replay();
  // The replayed N loaded again: the wheel waits for the next replay (after
  // a frame of the new image), and what came during that load stays behind it.
  EXPECT_EQ(log, (std::vector<std::string>{"N"}));
  EXPECT_TRUE(in.Pending());
  in.Replay();
  EXPECT_EQ(log, (std::vector<std::string>{"N", "wheel", "arrived during the second load"}));
  EXPECT_FALSE(in.Pending());
}

}  // namespace
}  // namespace tk::backend
