// The accepted extensions and the sorting of dropped items.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/path.h"
#include "drop/classify.h"
#include "drop/extensions.h"
#include "main_support.h"

namespace glimm {
namespace {

using test::fileItem;
using test::ScratchDir;

// The label is the extension list joined by single spaces, in the same order.
TEST(Extensions, LabelAndOrder) {
  EXPECT_EQ(supportedExts, (std::vector<std::string>{".jpg", ".jpeg", ".png", ".bmp", ".gif"}));
  EXPECT_EQ(SupportedFormatsLabel, ".jpg .jpeg .png .bmp .gif");
}

// The extension starts at the last dot of the final path component, with its case kept. A dot in a
// directory name ("dir.png/README") gives no extension. The image test ignores case, but a
// trailing space or extra letters fail it. A bare ".png" counts as an extension, while "name."
// gives "." and is refused.
TEST(Extensions, FinalExtensionAndImageTest) {
  struct Case {
    std::string path;
    std::string ext;
    bool image;
  };
  const Case cases[] = {
      {"a.png", ".png", true},
      {"/x/photo.JPG", ".JPG", true},
      {"photo.JpEg", ".JpEg", true},
      {"a.gif", ".gif", true},
      {"a.bmp", ".bmp", true},
      {".png", ".png", true},
      {"/dir/.png", ".png", true},
      {"archive.tar.gz", ".gz", false},
      {"photo.PNG.txt", ".txt", false},
      {"scan.tiff", ".tiff", false},
      {"icon.ico", ".ico", false},
      {"README", "", false},
      {"dir.png/README", "", false},
      {"name.", ".", false},
      {"", "", false},
      {"a.png ", ".png ", false},
      {"a.pngx", ".pngx", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(finalExt(c.path), c.ext) << c.path;
    EXPECT_EQ(isImageFile(c.path), c.image) << c.path;
  }
}

TEST(ClassifyDrop, RulesInOrder) {
  ScratchDir dir;
  // A directory carrying an image name. The files written next have arbitrary content, since
  // classification never reads it.
  ASSERT_EQ(::mkdir((dir / "album.jpg").c_str(), 0755), 0);
  for (const char* f : {"README", "archive.tar.gz", "photo.PNG.txt", "scan.tiff", ".png", "UPPER.JPG", "x.png"})
    test::writeBytes(dir / f, "whatever: content is not looked at");
  // The first link's target is never created, so stat fails through it. link.png resolves to a
  // regular file and is accepted. dirlink.gif resolves to a directory and is refused like
  // album.jpg.
  ASSERT_EQ(::symlink((dir / "gone.png").c_str(), (dir / "dangling.png").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "x.png").c_str(), (dir / "link.png").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "album.jpg").c_str(), (dir / "dirlink.gif").c_str()), 0);

  // A file URI with an empty name field is still accepted through its path. When the name is
  // empty, as in webNoName, the skip message quotes the URI's full text instead.
  auto noName = std::make_shared<const tk::URI>(tk::URI{"file", "", dir / "x.png", "file://" + (dir / "x.png")});
  auto web = std::make_shared<const tk::URI>(tk::URI{"https", "pic.png", "/pic.png", "https://example.org/pic.png"});
  auto webNoName = std::make_shared<const tk::URI>(tk::URI{"https", "", "/", "https:///"});

  struct Case {
    std::shared_ptr<const tk::URI> item;
    std::string image;    // expected in images, or empty
    std::string skipped;  // expected message, or empty
  };
  // A null item lands in neither list. Other skip messages give the reason: not local, the stat
  // error, a directory, no extension, or the unsupported extension.
  const std::vector<Case> cases = {
      {nullptr, "", ""},
      {web, "", "pic.png (not a local file)"},
      {webNoName, "", "https:/// (not a local file)"},
      {fileItem(dir / "missing.png"), "",
       "missing.png (stat " + (dir / "missing.png") + ": no such file or directory)"},
      {fileItem(dir / "dangling.png"), "",
       "dangling.png (stat " + (dir / "dangling.png") + ": no such file or directory)"},
      {fileItem(dir / "README/x.png"), "", "x.png (stat " + (dir / "README/x.png") + ": not a directory)"},
      {fileItem(dir / "album.jpg"), "", "album.jpg (directory, not an image file)"},
      {fileItem(dir / "dirlink.gif"), "", "dirlink.gif (directory, not an image file)"},
      {fileItem(dir / "x.png"), dir / "x.png", ""},
      {fileItem(dir / "UPPER.JPG"), dir / "UPPER.JPG", ""},
      {fileItem(dir / ".png"), dir / ".png", ""},
      {fileItem(dir / "link.png"), dir / "link.png", ""},
      {noName, dir / "x.png", ""},
      {fileItem(dir / "README"), "", "README (no extension)"},
      {fileItem(dir / "archive.tar.gz"), "", "archive.tar.gz (.gz)"},
      {fileItem(dir / "photo.PNG.txt"), "", "photo.PNG.txt (.txt)"},
      {fileItem(dir / "scan.tiff"), "", "scan.tiff (.tiff)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item ? c.item->text : "null item");
    // Classified on its own, each item yields at most one entry in one of the two lists.
    DropSort s = classifyDrop({c.item});
    EXPECT_EQ(s.images, c.image.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.image});
    EXPECT_EQ(s.skipped, c.skipped.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.skipped});
  }

  // All together: both lists keep the drop order.
  std::vector<std::shared_ptr<const tk::URI>> all;
  std::vector<std::string> images, skipped;
  // The expected lists for the combined drop are built by concatenating each case's entry in case
  // order.
  for (const Case& c : cases) {
    all.push_back(c.item);
    if (!c.image.empty()) images.push_back(c.image);
    if (!c.skipped.empty()) skipped.push_back(c.skipped);
  }
  // Classifying all the items at once must give the same entries, each list keeping the drop
  // order.
  DropSort s = classifyDrop(all);
  EXPECT_EQ(s.images, images);
  EXPECT_EQ(s.skipped, skipped);
}

}  // namespace
}  // namespace glimm
