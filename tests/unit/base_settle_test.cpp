// When a watched file is read again: the quiet each kind of event asks for,
// the last event deciding, and whether a writer may still hold the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settle.h"

namespace glimm {
namespace {

using std::chrono::milliseconds;

struct At {
  int ms;
  FileEvent event;
};

struct Case {
  std::string name;
  std::vector<At> events;
  int dueMs;     // when the file is looked at, from the start
  bool writing;  // a writer may still hold it open then
};

TEST(Settle, TheLastEventDecidesTheQuietAndTheWriter) {
  const std::vector<Case> cases = {
      {"closed after writing", {{0, FileEvent::Modified}, {5, FileEvent::Finished}}, 35, false},
      {"renamed into place", {{0, FileEvent::Finished}}, 30, false},
      {"written, still open", {{0, FileEvent::Modified}, {40, FileEvent::Modified}}, 190, true},
      {"created, not written yet", {{0, FileEvent::Modified}}, 150, true},
      {"deleted", {{0, FileEvent::Removed}}, 30, false},
      {"deleted and made anew",
       {{0, FileEvent::Removed}, {10, FileEvent::Modified}, {12, FileEvent::Finished}},
       42,
       false},
      {"a retry after a finished write", {{0, FileEvent::Finished}, {50, FileEvent::Retry}}, 200, false},
      {"a retry while a writer holds it", {{0, FileEvent::Modified}, {200, FileEvent::Retry}}, 350, true},
      // A writer rewriting many times a second: one look, after the last.
      {"a storm of rewrites",
       {{0, FileEvent::Modified},
        {1, FileEvent::Finished},
        {10, FileEvent::Modified},
        {11, FileEvent::Finished},
        {20, FileEvent::Modified},
        {21, FileEvent::Finished}},
       51,
       false},
  };
  const auto t0 = Settle::Clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settle s;
    EXPECT_FALSE(s.Due());
    for (const At& a : c.events) s.Add(a.event, t0 + milliseconds(a.ms));
    ASSERT_TRUE(s.Due());
    EXPECT_EQ(*s.Due() - t0, milliseconds(c.dueMs));
    EXPECT_EQ(s.Take(), c.writing);
    EXPECT_FALSE(s.Due()) << "taken: nothing waits";
  }
}

}  // namespace
}  // namespace glimm
