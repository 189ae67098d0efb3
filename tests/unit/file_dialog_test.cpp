// The file-open dialog without a display: listing, filtering and order,
// navigation, and the three outcomes delivered exactly once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "toolkit/file_dialog.h"
#include "toolkit/window.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// The filter every fixture dialog gets: lowercase extensions with their dot, so a match on "a.JPG"
// shows that the name's case is folded before comparing.
const std::vector<std::string> kImageExts = {".jpg", ".jpeg", ".png", ".bmp", ".gif"};

// Only the text after the last dot counts: "archive.tar.gz" is judged by ".gz" and "e.png.txt" by
// ".txt", while "f.txt.png" passes. A leading dot still counts, so ".png" matches. "png" has no
// dot and "g." has an empty extension, so both fail. An empty filter passes any name.
TEST(FileListTest, FilterComparesTheFinalExtensionIgnoringCase) {
  struct Case {
    const char* name;
    bool offered;
  } cases[] = {
      {"a.JPG", true},  {"b.Jpeg", true},          {".png", true}, {"x.gif", true},      {"c.tiff", false},
      {"d.ico", false}, {"archive.tar.gz", false}, {"png", false}, {"e.png.txt", false}, {"f.txt.png", true},
      {"g.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PassesFilter(c.name, kImageExts), c.offered) << c.name;
  EXPECT_TRUE(PassesFilter("anything", {}));
}

// Digit runs compare as numbers, so "z9" comes before "z10" although '1' sorts before '9' byte by
// byte. Names that are equal once case is ignored, or whose numbers are equal as in "IMG2" and
// "img02", still get a fixed order: the list pins "A.png" before "a.png" and "IMG2.png" before
// "img02.png". std::sort needs that tie-break to give one result.
TEST(FileListTest, NaturalOrderIgnoresCaseAndComparesNumbers) {
  std::vector<std::string> names = {"img10.png", "IMG2.png", "img1.png", "b.png", "A.png",
                                    "img02.png", "img.png",  "a.png",    "z9",    "z10"};
  std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return NaturalLess(a, b); });
  std::vector<std::string> want = {"A.png",    "a.png",     "b.png",     "img.png", "img1.png",
                                   "IMG2.png", "img02.png", "img10.png", "z9",      "z10"};
  EXPECT_EQ(names, want);
  // A strict weak order: never both ways, never a name before itself.
  for (const auto& a : names) {
    EXPECT_FALSE(NaturalLess(a, a));
    for (const auto& b : names) EXPECT_FALSE(NaturalLess(a, b) && NaturalLess(b, a)) << a << " " << b;
  }
  // Both numbers have more digits than UINT64_MAX, so this holds only if digit runs are compared
  // without converting them to a 64-bit integer; the shorter run is the smaller number.
  EXPECT_TRUE(NaturalLess("a99999999999999999999999", "a100000000000000000000000"));
}

// Sizes use decimal units of 1000 with one decimal, so 1234 is 1.234 kB, shown as 1.2 kB. The unit
// is picked after rounding: 999949 rounds to 999.9 kB, but 999950 would round to 1000.0 kB and so
// shows as 1.0 MB. UINT64_MAX, about 1.84e19 bytes, is 18.4 EB, and 1 takes the singular "byte".
TEST(FileListTest, SizesAndDatesAsTheDetailsShowThem) {
  struct Case {
    uint64_t bytes;
    const char* shown;
  } cases[] = {
      {0, "0 bytes"},       {1, "1 byte"},      {999, "999 bytes"},  {1000, "1.0 kB"},       {1234, "1.2 kB"},
      {999949, "999.9 kB"}, {999950, "1.0 MB"}, {1234567, "1.2 MB"}, {5000000000, "5.0 GB"}, {UINT64_MAX, "18.4 EB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.shown) << c.bytes;

  // FormatDate renders local time, so TZ is pinned to UTC for a fixed result. It is put back
  // afterwards, or unset if it was unset, so later tests keep the machine's zone. tzset makes the
  // C library reread TZ after each change.
  const char* tz = std::getenv("TZ");
  const std::string saved = tz ? tz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // Shown to the minute; the timestamp's seconds are dropped.
  EXPECT_EQ(FormatDate(1714574000), "2024-05-01 14:33");
  // A zero timestamp gives an empty string rather than the epoch.
  EXPECT_EQ(FormatDate(0), "");
  if (tz)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// A relative path is joined to the base and an absolute one replaces it. "." and ".." steps,
// doubled slashes and a trailing slash are folded away, and an empty path gives the base.
// ParentFolder stops at "/" instead of failing.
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
  // mkdtemp rewrites the X's in tmpl with the name it created, so tmpl then holds the scratch
  // folder's path. A failed ASSERT here ends the test before anything is built.
  void SetUp() override {
    char tmpl[] = "/tmp/glimm_fdlg_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    for (const char* d : {"alpha", "dir.png", "sub", "Zeta", ".hidden"}) fs::create_directory(root + "/" + d);
    for (const char* f : {".png", "a.JPG", "c.tiff", "archive.tar.gz", "img10.png", "img2.png", "Img1.png", "noext",
                          "sub/inner.gif", "sub/notes.txt", ".hidden/h.png"})
      Write(f, "x");
    // b.png alone holds ten bytes, the text the reader test reads back. Every other file holds one
    // byte, the size the details test expects of a.JPG.
    Write("b.png", "the b file");
    // A link to a folder is listed and entered as a folder. A link to a missing target is still
    // listed, as the file "dangling.png".
    fs::create_directory_symlink(root + "/sub", root + "/link_to_sub");
    fs::create_symlink(root + "/missing", root + "/dangling.png");
    // Some tests change the working folder. It is saved here and restored in TearDown before the
    // scratch folder is removed.
    savedCwd = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(savedCwd);
    fs::remove_all(root);
  }

  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete when Write returns.
  void Write(const std::string& rel, const std::string& content) { std::ofstream(root + "/" + rel) << content; }

  // A shown dialog in folder, recording every outcome.
  std::shared_ptr<FileOpenDialog> Open(const std::string& folder) {
    // The callback counts deliveries and keeps only the latest reader and error, each replacing
    // the one before; calls proves an outcome came exactly once. The filter is set before Show
    // because Show does the first listing, and OpenFolder then lists the requested folder.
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
    // Folders get a trailing slash so expected lists can tell the folder "dir.png/" from a file.
    for (const auto& e : d.Entries()) out.push_back(e.folder ? e.name + "/" : e.name);
    return out;
  }

  std::string root;
  fs::path savedCwd;
  // One window shared by every dialog of a test; its Dialogs() holds the dialogs currently shown.
  Window window{"test"};
  // Callback state for the dialogs made by Open: outcomes delivered so far, the last reader and
  // the last error.
  int calls = 0;
  std::unique_ptr<ReadCloser> reader;
  std::optional<std::string> error;
};

// Folders come first whatever the filter, so "dir.png/" and "alpha/" both appear. "Zeta/" sorts
// after "sub/" because case is ignored. The ".hidden" folder is left out while the file ".png" is
// listed. "c.tiff", "archive.tar.gz" and "noext" fail the filter, and the dangling link is listed
// by its name alone.
TEST_F(FileDialogTest, ListsFoldersFirstThenMatchingFilesInNaturalOrder) {
  auto d = Open(root);
  EXPECT_EQ(d->Folder(), root);
  EXPECT_EQ(d->Notice(), "");
  std::vector<std::string> want = {"alpha/", "dir.png/", "link_to_sub/", "sub/",     "Zeta/",    ".png",
                                   "a.JPG",  "b.png",    "dangling.png", "Img1.png", "img2.png", "img10.png"};
  EXPECT_EQ(Names(*d), want);
}

// Before Show the folder is already the working folder but nothing is listed; Show lists it and
// adds the dialog to the window.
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

// A folder reached through "link_to_sub" keeps the link in its path rather than the target's, so
// Up from it takes the path's own parent, root.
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
  // A second Up leaves the scratch folder for the folder mkdtemp created it in.
  EXPECT_EQ(d->Folder(), ParentFolder(root));

  // Typed paths: relative to the folder shown, or absolute; hidden folders
  // are reachable this way.
  d->SetPath(fs::path(root).filename().string() + "/.hidden");
  EXPECT_EQ(d->Folder(), root + "/.hidden");
  EXPECT_EQ(Names(*d), std::vector<std::string>{"h.png"});
  // A trailing slash on a typed absolute path is dropped from the folder shown.
  d->SetPath(root + "/sub/");
  EXPECT_EQ(d->Folder(), root + "/sub");

  // At "/" Up has nowhere to go and leaves the folder unchanged.
  d->OpenFolder("/");
  d->Up();
  EXPECT_EQ(d->Folder(), "/");
  // Moving between folders, by any of these ways, never delivers an outcome.
  EXPECT_EQ(calls, 0);
}

// A failed listing still moves the dialog: Folder becomes the failed path, the entries are empty
// and Notice reads "open <path>: <reason>". Up from the file path returns to root, clears the
// notice and relists the twelve entries from the listing test.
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

  // ListFolder reports a missing folder through its error text, with an empty entry list.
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
  // F_GETFL returns the open flags: the access-mode bits must say read-only and O_NONBLOCK must be
  // clear.
  int fl = ::fcntl(fd, F_GETFL);
  EXPECT_EQ(fl & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(fl & O_NONBLOCK, 0);
  // buf starts zeroed, so after the ten bytes are read it is a terminated string for EXPECT_STREQ.
  char buf[32] = {};
  EXPECT_EQ(::read(fd, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "the b file");
  // Once the outcome is delivered, the dialog is hidden and removed from the window's list.
  EXPECT_TRUE(window.Dialogs().empty());
  EXPECT_FALSE(d->IsShown());

  reader->Close();
  EXPECT_EQ(reader->Fd(), -1);
  // F_GETFD failing shows the descriptor number was really closed, not merely forgotten by the
  // reader.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  reader->Close();  // harmless twice

  // Nothing further is delivered once the outcome is out.
  d->Cancel();
  d->Choose("img2.png");
  d->Close();
  EXPECT_EQ(calls, 1);
}

// Dropping the reader without calling Close still releases its descriptor.
TEST_F(FileDialogTest, ReaderClosesItsDescriptorWhenDestroyed) {
  auto d = Open(root);
  d->SetPath(root + "/c.tiff");  // a typed file is taken whatever its extension
  ASSERT_NE(reader, nullptr);
  int fd = reader->Fd();
  EXPECT_GE(::fcntl(fd, F_GETFD), 0);
  reader.reset();
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// A file that fails to open ends the dialog just as a success does: one callback with a null
// reader and the error text, and the dialog is gone from the window. Each case runs in a fresh
// dialog with calls reset.
TEST_F(FileDialogTest, FilesThatCannotBeOpenedGiveAnError) {
  // The FIFO has an image name, so only its file type tells it apart from a picture.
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
      {[](FileOpenDialog& d) { d.Choose("loop.png"); },
       "open " + root + "/loop.png: too many levels of symbolic links"},
  };
  // loop.png points at itself, so opening it fails with too many levels of links. It is made after
  // the case list, which holds only its name, and before any case runs.
  fs::create_symlink("loop.png", root + "/loop.png");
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

// Cancel and Close give the same outcome: one callback with neither reader nor error. After it the
// dialog is gone, and a later Cancel delivers nothing.
TEST_F(FileDialogTest, CancelOrCloseGivesNeitherReaderNorError) {
  for (bool viaClose : {false, true}) {
    calls = 0;
    auto d = Open(root);
    if (viaClose)
      d->Close();
    else
      d->Cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reader, nullptr);
    EXPECT_FALSE(error.has_value());
    EXPECT_TRUE(window.Dialogs().empty());
    d->Cancel();
    EXPECT_EQ(calls, 1);
  }
}

// Both dialogs share the fixture's callback state, so the counts add up. Choosing in the second
// removes only that dialog. Cancelling the first then replaces the reader with null and brings
// calls to two.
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

// MoveSelection clamps to the list: from no selection, -1 goes to the last entry; -100 stops at 0
// and +100 at the last.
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
  // With nothing selected, ChooseSelected does nothing.
  d->ChooseSelected();
  EXPECT_EQ(calls, 0);
  // From no selection, +1 picks index 0, the only entry "inner.gif".
  d->MoveSelection(1);
  d->ChooseSelected();
  EXPECT_EQ(calls, 1);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Uri().name, "inner.gif");
}

TEST_F(FileDialogTest, EntriesCarryTheirDetails) {
  // truncate grows b.png to 1234567 bytes without writing them. utimensat sets only its
  // modification time, UTIME_OMIT leaving the access time as it was.
  ASSERT_EQ(::truncate((root + "/b.png").c_str(), 1234567), 0);
  struct timespec times[2] = {{0, UTIME_OMIT}, {1714574000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/b.png").c_str(), times, 0), 0);
  auto d = Open(root);
  // find returns an empty FileEntry for a missing name, so an absent entry fails the value checks
  // instead of dereferencing the end iterator.
  auto find = [&](const std::string& name) {
    auto it = std::find_if(d->Entries().begin(), d->Entries().end(), [&](auto& e) { return e.name == name; });
    return it == d->Entries().end() ? FileEntry{} : *it;
  };
  EXPECT_EQ(find("b.png").size, 1234567u);
  EXPECT_EQ(find("b.png").modified, 1714574000);
  EXPECT_EQ(find("a.JPG").size, 1u);
  EXPECT_TRUE(find("sub").folder);
  // Folders report size 0 but still carry their modification time.
  EXPECT_EQ(find("sub").size, 0u);
  EXPECT_GT(find("sub").modified, 0);
  // A link whose target is missing is described by the link itself; lstat gives a symbolic link's
  // size as the length of the path it stores.
  EXPECT_EQ(find("dangling.png").size, static_cast<uint64_t>((root + "/missing").size()));  // the link itself
}

// label is the name made printable: an invalid UTF-8 byte becomes the replacement character and
// control characters are written as escapes, while name keeps the raw bytes. Only entries whose
// label differs are gathered, and sorting them makes the check independent of listing order.
TEST_F(FileDialogTest, OddNamesAreListedWithLabelsForTheScreen) {
  for (const char* name : {"new\nline.png", "bad\xFF.png", "esc\x1B.png"}) Write(name, "x");
  auto d = Open(root);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : d->Entries())
    if (e.name != e.label) got.push_back({e.name, e.label});
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"bad\xFF.png", "bad\xEF\xBF\xBD.png"},
                                                                   {"esc\x1B.png", "esc\\x1B.png"},
                                                                   {"new\nline.png", "new\\nline.png"}}));
  // The bytes of the name reach the callback's path untouched.
  d->Choose("bad\xFF.png");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Uri().path, root + "/bad\xFF.png");
}

// loop.png must be listed once even though it cannot be resolved. sub/again points at sub itself,
// so fifty Choose calls build a path longer than the kernel will follow. The dialog stays up with
// a notice and never an outcome.
TEST_F(FileDialogTest, LoopsAndVanishedFoldersLeaveALineInTheDialog) {
  fs::create_symlink("loop.png", root + "/loop.png");      // points at itself
  fs::create_directory_symlink(".", root + "/sub/again");  // a folder inside itself
  auto d = Open(root);
  EXPECT_EQ(std::count_if(d->Entries().begin(), d->Entries().end(), [](auto& e) { return e.name == "loop.png"; }), 1);
  d->Choose("sub");
  for (int i = 0; i < 50; ++i) d->Choose("again");  // deeper than the kernel follows links
  EXPECT_TRUE(d->IsShown());
  fs::remove_all(root + "/sub");  // the folder shown disappears
  // Reopening the shown folder after it vanished empties the listing and sets a notice.
  d->OpenFolder(d->Folder());
  EXPECT_TRUE(d->Entries().empty());
  EXPECT_NE(d->Notice().find(": no such file or directory"), std::string::npos) << d->Notice();
  d->OpenFolder(root);
  fs::remove(root + "/alpha");
  d->Choose("alpha");  // listed before it went
  EXPECT_EQ(d->Notice(), "open " + root + "/alpha: no such file or directory");
  EXPECT_EQ(calls, 0);
}

// The shown file's path is resolved against the working folder, and its folder is where the dialog
// opens. Places lists Home from HOME, the working folder, and the shown file's folder named after
// the file; with no file shown only the first two remain. HOME is restored at the end; the working
// folder is restored by TearDown.
TEST_F(FileDialogTest, StartsInTheShownFilesFolderAndOffersPlaces) {
  fs::current_path(root);
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::setenv("HOME", (root + "/alpha").c_str(), 1);
  window.SetShownFile("sub/inner.gif");  // relative to the working folder
  auto d = std::make_shared<FileOpenDialog>([](auto, auto) {}, window);
  d->SetFilter(kImageExts);
  d->Show();
  EXPECT_EQ(d->Folder(), root + "/sub");
  EXPECT_EQ(d->Places(),
            (std::vector<Place>{
                {"Home", root + "/alpha"}, {"Working folder", root}, {"Folder of inner.gif", root + "/sub"}}));
  // No file shown: the working folder, and no third place.
  window.SetShownFile("");
  auto plain = std::make_shared<FileOpenDialog>([](auto, auto) {}, window);
  plain->Show();
  EXPECT_EQ(plain->Folder(), root);
  EXPECT_EQ(plain->Places().size(), 2u);
  if (home)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}

// Key sequences from a fresh dialog in the scratch folder, whose listing is
//   0 alpha/ 1 dir.png/ 2 link_to_sub/ 3 sub/ 4 Zeta/ 5 .png 6 a.JPG 7 b.png
//   8 dangling.png 9 Img1.png 10 img2.png 11 img10.png
// with five rows to a page. Tokens: key names, 'text'@ms typed at a time in
// milliseconds, path:text written into the path field.
TEST_F(FileDialogTest, KeyboardTable) {
  using F = DialogFocus;
  // Tab from no focus enters the list and selects the first entry; more Tabs cycle List, Path,
  // Open, Cancel and back. BackTab runs the other way, and from no focus it lands on Cancel.
  // PageDown moves five rows: alpha at 0 to .png at 5, then 10, then it clamps at 11. End then
  // PageUp gives 6, a.JPG. Enter on a folder enters it and selects its first entry. Backspace goes
  // up and selects the folder just left.
  struct Case {
    const char* keys;
    F focus;
    const char* selected;      // "" for none
    const char* folder;        // relative to the scratch folder
    const char* outcome;       // "" none yet, "cancel", or the opened file's name
    const char* untaken = "";  // the keys that went to the window behind (or the text field)
  } cases[] = {
      {"", F::None, "", "", ""},
      {"Down Enter Esc Backspace", F::None, "", "", "", "Down Enter Esc Backspace"},
      {"Tab", F::List, "alpha", "", ""},
      {"Tab Down Down", F::List, "link_to_sub", "", ""},
      {"Tab Up", F::List, "alpha", "", ""},
      {"Tab End", F::List, "img10.png", "", ""},
      {"Tab End Down", F::List, "img10.png", "", ""},
      {"Tab PageDown", F::List, ".png", "", ""},
      {"Tab PageDown PageDown PageDown", F::List, "img10.png", "", ""},
      {"Tab End PageUp Home", F::List, "alpha", "", ""},
      {"Tab End PageUp", F::List, "a.JPG", "", ""},
      {"Tab Down Down Down Enter", F::List, "inner.gif", "sub", ""},
      {"Tab Down Down Down Enter Backspace", F::List, "sub", "", ""},
      {"Tab End Enter", F::None, "", "", "img10.png"},
      {"Tab Down Down Down Enter Enter", F::None, "", "sub", "inner.gif"},
      {"Tab Esc", F::None, "", "", "cancel"},
      {"Tab Tab", F::Path, "alpha", "", ""},
      {"Tab Tab Down Up Home Space", F::Path, "alpha", "", "", "Down Up Home Space"},
      {"Tab Tab Tab", F::Open, "alpha", "", ""},
      {"Tab Tab Tab Tab", F::Cancel, "alpha", "", ""},
      {"Tab Tab Tab Tab Tab", F::List, "alpha", "", ""},
      {"BackTab", F::Cancel, "", "", ""},
      {"Tab BackTab BackTab", F::Open, "alpha", "", ""},
      {"Tab Tab Esc", F::None, "", "", "cancel"},
      {"Tab Tab Tab Tab Space", F::None, "", "", "cancel"},
      {"Tab Tab Tab Tab Enter", F::None, "", "", "cancel"},
      {"Tab Down Tab Tab Enter", F::Open, "", "dir.png", ""},  // Open enters a selected folder
      {"Tab End Tab Tab Space", F::None, "", "", "img10.png"},
      {"Tab Tab path:sub/inner.gif Enter", F::None, "", "", "inner.gif"},
      {"Tab Tab path:sub Enter", F::Path, "", "sub", ""},
      {"Tab Tab path:sub/none.png Enter", F::Path, "alpha", "", ""},
      // Type-ahead: the next entry starting with the text, ignoring case; a
      // pause starts the text afresh, one letter again and again cycles.
      {"'a'@0", F::None, "", "", ""},
      {"Tab 'i'@0", F::List, "Img1.png", "", ""},
      {"Tab 'D'@0", F::List, "dir.png", "", ""},
      {"Tab 'i'@0 'm'@100 'g'@200 '1'@300 '0'@400", F::List, "img10.png", "", ""},
      {"Tab 'i'@0 'i'@100", F::List, "img2.png", "", ""},
      {"Tab 'i'@0 'i'@100 'i'@200 'i'@300", F::List, "Img1.png", "", ""},
      {"Tab 'd'@0 'a'@100", F::List, "dangling.png", "", ""},
      {"Tab 'd'@0 'a'@2000", F::List, "a.JPG", "", ""},
      {"Tab 'q'@0", F::List, "alpha", "", ""},
      {"Tab 'z'@0 Enter", F::List, "", "Zeta", ""},
      {"Tab 's'@0 Enter 'i'@5000 Enter", F::None, "", "sub", "inner.gif"},
  };
  // All typed times count from one base, so only the gaps between the @ms values matter to the
  // dialog.
  const auto t0 = FileOpenDialog::Clock::now();
  const std::map<std::string, DialogKey> names = {{"Tab", DialogKey::Tab},       {"BackTab", DialogKey::BackTab},
                                                  {"Up", DialogKey::Up},         {"Down", DialogKey::Down},
                                                  {"PageUp", DialogKey::PageUp}, {"PageDown", DialogKey::PageDown},
                                                  {"Home", DialogKey::Home},     {"End", DialogKey::End},
                                                  {"Enter", DialogKey::Enter},   {"Backspace", DialogKey::Backspace},
                                                  {"Esc", DialogKey::Escape},    {"Space", DialogKey::Space}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    calls = 0;
    // Reader and error are cleared for each case so an earlier case's outcome cannot be read as
    // this one's.
    reader.reset();
    error.reset();
    auto d = Open(root);
    d->SetPageRows(5);
    std::istringstream in(c.keys);
    std::string tok, untaken;
    while (in >> tok) {
      if (tok[0] == '\'') {
        // A token such as 'img'@100 yields the text between the quotes and the milliseconds after
        // "'@"; the text cannot hold spaces, since tokens split on them.
        const size_t at = tok.find("'@");
        // Type-ahead searches from after the current selection. From alpha, 'd' finds dir.png.
        // Within 100 ms, "da" then finds dangling.png. After a 2000 ms pause, 'a' starts afresh
        // and finds a.JPG at index 6. Four 'i's in a row cycle Img1, img2, img10, Img1.
        d->Type(tok.substr(1, at - 1), t0 + std::chrono::milliseconds(std::stoi(tok.substr(at + 2))));
      } else if (tok.rfind("path:", 0) == 0) {
        // path:text fills the path field without pressing a key; a following Enter acts on it.
        d->SetPathText(tok.substr(5));
      } else {
        ASSERT_TRUE(names.count(tok)) << tok;
        // Key returns false for a key the dialog does not take. With no focus that is every key
        // listed; in the path field it is the arrows, Home and Space, which belong to the text.
        if (!d->Key(names.at(tok))) untaken += (untaken.empty() ? "" : " ") + tok;
      }
    }
    EXPECT_EQ(untaken, c.untaken);
    // The outcome is the opened file's name, the error text, or "cancel" when the callback got
    // neither.
    const std::string outcome = calls == 0 ? "" : reader ? reader->Uri().name : error ? *error : "cancel";
    EXPECT_EQ(outcome, c.outcome);
    // After an outcome the dialog is closed, so its focus, selection and folder are not compared.
    if (calls > 0) continue;
    EXPECT_EQ(d->Focus(), c.focus);
    EXPECT_EQ(d->Selected() < 0 ? "" : d->Entries()[d->Selected()].name, c.selected);
    EXPECT_EQ(d->Folder(), std::string(c.folder).empty() ? root : root + "/" + c.folder);
  }
}

}  // namespace
}  // namespace tk
