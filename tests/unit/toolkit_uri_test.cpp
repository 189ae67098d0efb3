// Dropped paths become file locations.
#include <gtest/gtest.h>

#include "toolkit/uri.h"
#include "toolkit/window.h"

namespace tk {
namespace {

// Each case expects relative paths to get the cwd and one slash in front (no extra slash when cwd
// ends in one), with the rest of the text kept as is.
TEST(FileURI, MakesPathsAbsoluteByJoiningOnly) {
  struct Case {
    const char *path, *cwd, *wantPath, *wantName;
  };
  const Case cases[] = {
      {"/home/u/a.png", "/work", "/home/u/a.png", "a.png"},
      {"a.png", "/work", "/work/a.png", "a.png"},
      {"sub/../b.jpg", "/work", "/work/sub/../b.jpg", "b.jpg"},  // no normalisation
      {"./c.gif", "/work/", "/work/./c.gif", "c.gif"},
      {"/home/u/My Photos/ä ö.png", "/", "/home/u/My Photos/ä ö.png", "ä ö.png"},
      {"/tmp/100%25 done.png", "/", "/tmp/100%25 done.png", "100%25 done.png"},  // kept as GLFW gave it
      {"/home/u/Photos/", "/", "/home/u/Photos/", "Photos"},
      {"x", "/", "/x", "x"},
      {"/", "/work", "/", "/"},
  };
  // The name is the last non-empty segment, so a trailing slash is skipped ("Photos"), and the
  // root alone is named "/".
  for (const Case& c : cases) {
    const URI u = fileURI(c.path, c.cwd);
    EXPECT_EQ(u.scheme, "file") << c.path;
    EXPECT_EQ(u.path, c.wantPath) << c.path;
    EXPECT_EQ(u.name, c.wantName) << c.path;
    EXPECT_EQ(u.text, std::string("file://") + c.wantPath) << c.path;
  }
}

TEST(FileURI, DropDeliversItemsInOrder) {
  Window w("t");
  std::vector<std::string> got;
  Position at;
  w.SetOnDropped([&](Position p, const std::vector<std::shared_ptr<const URI>>& items) {
    at = p;
    for (const auto& i : items) got.push_back(i ? i->path : "(null)");
  });
  // Relative paths are joined to "/w", absolute ones are kept, and the list keeps its order.
  w.Drop({3, 4}, fileURIs({"b.png", "/a.png", "c d.txt"}, "/w"));
  EXPECT_EQ(at, (Position{3, 4}));
  EXPECT_EQ(got, (std::vector<std::string>{"/w/b.png", "/a.png", "/w/c d.txt"}));
}

}  // namespace
}  // namespace tk
