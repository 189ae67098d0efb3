// The file-open dialog without a display: listing, filtering and order,
// navigation, and the three outcomes delivered exactly once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "toolkit/file_dialog.h"
#include "toolkit/window.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kImageExts = {".jpg", ".jpeg", ".png", ".bmp", ".gif"};

TEST(FileListTest, FilterComparesTheFinalExtensionIgnoringCase) {
  struct Case {
    const char* name;
    bool offered;
  } cases[] = {
      {"a.JPG", true},   {"b.Jpeg", true},   {".png", true},       {"x.gif", true},
      {"c.tiff", false}, {"d.ico", false},   {"archive.tar.gz", false}, {"png", false},
      {"e.png.txt", false}, {"f.txt.png", true}, {"g.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PassesFilter(c.name, kImageExts), c.offered) << c.name;
  EXPECT_TRUE(PassesFilter("anything", {}));
}

TEST(FileListTest, NaturalOrderIgnoresCaseAndComparesNumbers) {
  std::vector<std::string> names = {"img10.png", "IMG2.png", "img1.png", "b.png",  "A.png",
                                    "img02.png", "img.png",  "a.png",    "z9", "z10"};
  std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return NaturalLess(a, b); });
  std::vector<std::string> want = {"A.png",    "a.png",     "b.png", "img.png", "img1.png",
                                   "IMG2.png", "img02.png", "img10.png", "z9", "z10"};
  EXPECT_EQ(names, want);
  // A strict weak order: never both ways, never a name before itself.
  for (const auto& a : names) {
    EXPECT_FALSE(NaturalLess(a, a));
    for (const auto& b : names) EXPECT_FALSE(NaturalLess(a, b) && NaturalLess(b, a)) << a << " " << b;
  }
  EXPECT_TRUE(NaturalLess("a99999999999999999999999", "a100000000000000000000000"));
}

TEST(FileListTest, PathsResolveAndGoUp) {
  EXPECT_EQ(ResolvePath("/a/b", "c"), "/a/b/c");
  EXPECT_EQ(ResolvePath("/a/b", "../c/"), "/a/c");
  EXPECT_EQ(ResolvePath("/a/b", "/x//y/./"), "/x/y");
  EXPECT_EQ(ResolvePath("/a/b", ""), "/a/b");
  EXPECT_EQ(ParentFolder("/a/b"), "/a");
  EXPECT_EQ(ParentFolder("/a"), "/");
  EXPECT_EQ(ParentFolder("/"), "/");
}

// A scratch folder:
//   alpha/ dir.png/ sub/{inner.gif, notes.txt} Zeta/ .hidden/{h.png}
//   link_to_sub -> sub, dangling.png -> (missing)
//   .png a.JPG b.png c.tiff archive.tar.gz img10.png img2.png Img1.png noext
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/glimm_fdlg_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    for (const char* d : {"alpha", "dir.png", "sub", "Zeta", ".hidden"}) fs::create_directory(root + "/" + d);
    for (const char* f : {".png", "a.JPG", "c.tiff", "archive.tar.gz", "img10.png", "img2.png", "Img1.png", "noext",
                          "sub/inner.gif", "sub/notes.txt", ".hidden/h.png"})
      Write(f, "x");
    Write("b.png", "the b file");
    fs::create_directory_symlink(root + "/sub", root + "/link_to_sub");
    fs::create_symlink(root + "/missing", root + "/dangling.png");
    savedCwd = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(savedCwd);
    fs::remove_all(root);
  }

  void Write(const std::string& rel, const std::string& content) { std::ofstream(root + "/" + rel) << content; }

  // A shown dialog in folder, recording every outcome.
  std::shared_ptr<FileOpenDialog> Open(const std::string& folder) {
    auto d = std::make_shared<FileOpenDialog>(
        [this](std::unique_ptr<ReadCloser> rc, std::optional<std::string> err) {
          ++calls;
          reader = std::move(rc);
          error = std::move(err);
        },
        window);
    d->SetFilter(kImageExts);
    d->Show();
    d->OpenFolder(folder);
    return d;
  }

  static std::vector<std::string> Names(const FileOpenDialog& d) {
    std::vector<std::string> out;
    for (const auto& e : d.Entries()) out.push_back(e.folder ? e.name + "/" : e.name);
    return out;
  }

  std::string root;
  fs::path savedCwd;
  Window window{"test"};
  int calls = 0;
  std::unique_ptr<ReadCloser> reader;
  std::optional<std::string> error;
};

TEST_F(FileDialogTest, ListsFoldersFirstThenMatchingFilesInNaturalOrder) {
  auto d = Open(root);
  EXPECT_EQ(d->Folder(), root);
  EXPECT_EQ(d->Notice(), "");
  std::vector<std::string> want = {"alpha/", "dir.png/",     "link_to_sub/", "sub/",     "Zeta/",    ".png",
                                   "a.JPG",  "b.png",        "dangling.png", "Img1.png", "img2.png", "img10.png"};
  EXPECT_EQ(Names(*d), want);
}

TEST_F(FileDialogTest, StartsInTheWorkingFolderAndIsListedOnShow) {
  fs::current_path(root + "/sub");
  auto d = std::make_shared<FileOpenDialog>([](auto, auto) {}, window);
  d->SetFilter(kImageExts);
  EXPECT_EQ(d->Folder(), root + "/sub");
  EXPECT_TRUE(d->Entries().empty());
  d->Show();
  EXPECT_EQ(Names(*d), std::vector<std::string>{"inner.gif"});
  ASSERT_EQ(window.Dialogs().size(), 1u);
  EXPECT_EQ(window.Dialogs()[0], d);
}

TEST_F(FileDialogTest, NavigatesIntoFoldersUpAndByTypedPath) {
  auto d = Open(root);
  d->Choose("sub");
  EXPECT_EQ(d->Folder(), root + "/sub");
  EXPECT_EQ(Names(*d), std::vector<std::string>{"inner.gif"});
  d->Choose("..");
  EXPECT_EQ(d->Folder(), root);
  d->Choose("link_to_sub");
  EXPECT_EQ(d->Folder(), root + "/link_to_sub");
  EXPECT_EQ(Names(*d), std::vector<std::string>{"inner.gif"});
  d->Up();
  EXPECT_EQ(d->Folder(), root);
  d->Up();
  EXPECT_EQ(d->Folder(), ParentFolder(root));

  // Typed paths: relative to the folder shown, or absolute; hidden folders
  // are reachable this way.
  d->SetPath(fs::path(root).filename().string() + "/.hidden");
  EXPECT_EQ(d->Folder(), root + "/.hidden");
  EXPECT_EQ(Names(*d), std::vector<std::string>{"h.png"});
  d->SetPath(root + "/sub/");
  EXPECT_EQ(d->Folder(), root + "/sub");

  d->OpenFolder("/");
  d->Up();
  EXPECT_EQ(d->Folder(), "/");
  EXPECT_EQ(calls, 0);
}

TEST_F(FileDialogTest, UnreadableFoldersAreReportedInTheDialog) {
  // Running as root, permissions do not stop reading: a missing folder and a
  // file posing as a folder fail the same way an unreadable one would.
  auto d = Open(root);
  d->OpenFolder("gone");
  EXPECT_EQ(d->Folder(), root + "/gone");
  EXPECT_EQ(d->Notice(), "open " + root + "/gone: no such file or directory");
  EXPECT_TRUE(d->Entries().empty());
  d->OpenFolder(root + "/b.png");
  EXPECT_EQ(d->Notice(), "open " + root + "/b.png: not a directory");
  d->Up();
  EXPECT_EQ(d->Notice(), "");
  EXPECT_EQ(d->Entries().size(), 12u);

  // A typed path that does not exist is reported and the dialog stays.
  d->SetPath("nowhere.png");
  EXPECT_EQ(d->Notice(), "open " + root + "/nowhere.png: no such file or directory");
  EXPECT_EQ(d->Folder(), root);
  EXPECT_TRUE(d->IsShown());
  EXPECT_EQ(calls, 0);

  FolderListing l = ListFolder(root + "/gone", kImageExts);
  EXPECT_TRUE(l.entries.empty());
  EXPECT_FALSE(l.error.empty());
}

TEST_F(FileDialogTest, ChosenFileArrivesOpenWithItsLocation) {
  auto d = Open(root);
  d->Choose("b.png");
  ASSERT_EQ(calls, 1);
  EXPECT_FALSE(error.has_value());
  ASSERT_NE(reader, nullptr);
  const std::string path = root + "/b.png";
  EXPECT_EQ(reader->Uri().scheme, "file");
  EXPECT_EQ(reader->Uri().name, "b.png");
  EXPECT_EQ(reader->Uri().path, path);
  EXPECT_EQ(reader->Uri().text, "file://" + path);
  // The descriptor is open, blocking, read-only, on that file.
  int fd = reader->Fd();
  ASSERT_GE(fd, 0);
  int fl = ::fcntl(fd, F_GETFL);
  EXPECT_EQ(fl & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(fl & O_NONBLOCK, 0);
  char buf[32] = {};
  EXPECT_EQ(::read(fd, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "the b file");
  EXPECT_TRUE(window.Dialogs().empty());
  EXPECT_FALSE(d->IsShown());

  reader->Close();
  EXPECT_EQ(reader->Fd(), -1);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  reader->Close();  // harmless twice

  // Nothing further is delivered once the outcome is out.
  d->Cancel();
  d->Choose("img2.png");
  d->Close();
  EXPECT_EQ(calls, 1);
}

TEST_F(FileDialogTest, ReaderClosesItsDescriptorWhenDestroyed) {
  auto d = Open(root);
  d->SetPath(root + "/c.tiff");  // a typed file is taken whatever its extension
  ASSERT_NE(reader, nullptr);
  int fd = reader->Fd();
  EXPECT_GE(::fcntl(fd, F_GETFD), 0);
  reader.reset();
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST_F(FileDialogTest, FilesThatCannotBeOpenedGiveAnError) {
  ASSERT_EQ(::mkfifo((root + "/pipe.png").c_str(), 0644), 0);
  struct Case {
    std::function<void(FileOpenDialog&)> act;
    std::string error;
  } cases[] = {
      {[](FileOpenDialog& d) { d.Choose("dangling.png"); },
       "open " + root + "/dangling.png: no such file or directory"},
      {[this](FileOpenDialog& d) {
         fs::remove(root + "/img2.png");  // gone between listing and choosing
         d.Choose("img2.png");
       },
       "open " + root + "/img2.png: no such file or directory"},
      // A FIFO would block a reader: refused at once instead.
      {[](FileOpenDialog& d) { d.Choose("pipe.png"); }, "open " + root + "/pipe.png: not a regular file"},
  };
  for (auto& c : cases) {
    calls = 0;
    auto d = Open(root);
    c.act(*d);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(window.Dialogs().empty());
  }
}

TEST_F(FileDialogTest, CancelOrCloseGivesNeitherReaderNorError) {
  for (bool viaClose : {false, true}) {
    calls = 0;
    auto d = Open(root);
    if (viaClose) d->Close();
    else d->Cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reader, nullptr);
    EXPECT_FALSE(error.has_value());
    EXPECT_TRUE(window.Dialogs().empty());
    d->Cancel();
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(FileDialogTest, SeveralDialogsStandAtOnce) {
  auto first = Open(root);
  auto second = Open(root + "/sub");
  ASSERT_EQ(window.Dialogs().size(), 2u);
  second->Choose("inner.gif");
  ASSERT_EQ(window.Dialogs().size(), 1u);
  EXPECT_EQ(window.Dialogs()[0], first);
  EXPECT_EQ(reader->Uri().name, "inner.gif");
  first->Cancel();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(reader, nullptr);
  EXPECT_TRUE(window.Dialogs().empty());
}

TEST_F(FileDialogTest, KeyboardSelectionMovesAndChooses) {
  auto d = Open(root);
  const int last = static_cast<int>(d->Entries().size()) - 1;
  EXPECT_EQ(d->Selected(), -1);
  d->MoveSelection(-1);
  EXPECT_EQ(d->Selected(), last);  // from nothing, up starts at the bottom
  d->MoveSelection(100);
  EXPECT_EQ(d->Selected(), last);
  d->MoveSelection(-100);
  EXPECT_EQ(d->Selected(), 0);
  d->MoveSelection(3);
  EXPECT_EQ(d->Selected(), 3);
  d->ChooseSelected();  // "sub/"
  EXPECT_EQ(d->Folder(), root + "/sub");
  EXPECT_EQ(d->Selected(), -1);  // a new listing starts unselected
  d->ChooseSelected();
  EXPECT_EQ(calls, 0);
  d->MoveSelection(1);
  d->ChooseSelected();
  EXPECT_EQ(calls, 1);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Uri().name, "inner.gif");
}

}  // namespace
}  // namespace tk
