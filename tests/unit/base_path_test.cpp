// Base names and final extensions, shared by titles, errors, drops and the
// open dialog.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/path.h"

namespace glimm {
namespace {

// The expected names follow POSIX basename. An empty path gives ".", trailing slashes are dropped
// before taking the last element, and a path of only slashes gives "/".
TEST(BaseName, FollowsPathBaseRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {"/", "/"},
      {"///", "/"},
      {"photo.png", "photo.png"},
      {"dir/sub/photo.png", "photo.png"},
      {"/abs/photo.png", "photo.png"},
      {"dir/sub/", "sub"},
      {"dir//sub//", "sub"},
      {"./-dash.png", "-dash.png"},
      {".", "."},
      {"..", ".."},
      {"/a", "a"},
  };
  // The input is quoted in the failure message so that an empty path is visible.
  for (const auto& [in, out] : cases) EXPECT_EQ(baseName(in), out) << "'" << in << "'";
}

// Only the text after the last dot of the last element counts. A dot in a folder name gives
// nothing, a name starting with a dot is its own extension, and a trailing dot gives ".".
TEST(FinalExt, ExtensionOfTheLastElementOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.JPG", ".JPG"},  {"archive.tar.gz", ".gz"}, {".png", ".png"},   {"noext", ""},
      {"dir.d/file", ""}, {"/a.b/c.PnG", ".PnG"},    {"trailing.", "."}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(finalExt(in), out) << "'" << in << "'";
}

// A match needs the name to end with a listed extension, dot included. So a bare "png" fails, and
// an empty list matches nothing.
TEST(HasExtension, IgnoresAsciiCaseOnly) {
  const std::vector<std::string> exts = {".png", ".JPG"};
  EXPECT_TRUE(hasExtension("a.PNG", exts));
  EXPECT_TRUE(hasExtension("/x.y/b.jpg", exts));
  EXPECT_FALSE(hasExtension("a.png.txt", exts));
  EXPECT_FALSE(hasExtension("png", exts));
  EXPECT_FALSE(hasExtension("a.p\xC3\x91g", {".p\xC3\xB1g"}));  // no case mapping past ASCII
  EXPECT_FALSE(hasExtension("a.png", {}));
}

}  // namespace
}  // namespace glimm
