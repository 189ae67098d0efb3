/*
 * Tests of loadImage's failure paths and of FileReader. A fixture creates a fresh temporary
 * directory for each test, writes named files or a FIFO into it, and removes it afterwards. Open
 * failures must wrap a cause that names the path as passed. Input without a recognised signature,
 * including empty files, a directory and a FIFO, must give the unknown-format error. Repeated
 * failed loads must not leak descriptors, and FileReader must match MemoryReader over a scripted
 * run of seeks and reads.
 */
#include "imageio/load.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imageio/reader.h"

namespace glimm {
namespace {

// A scratch directory removed after each test.
class LoadImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so on success tmpl holds the created directory's path.
    char tmpl[] = "/tmp/glimm_load_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // A failed mkfifo is only an EXPECT, so the test still goes on to load the path.
  std::string fifo() {
    std::string p = dir_ + "/pipe.png";
    EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
    return p;
  }

  std::string dir_;
};

TEST_F(LoadImage, OpenFailureNamesThePathAsPassedAndKeepsTheCause) {
  struct Case {
    std::string path;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"missing.png", "open missing.png: no such file or directory"},
      {"", "open : no such file or directory"},
      {dir_ + "/none/x.png", "open " + dir_ + "/none/x.png: no such file or directory"},
  };
  for (const Case& c : cases) {
    LoadResult r = loadImage(c.path);
    ASSERT_TRUE(r.err) << c.path;
    EXPECT_EQ(r.err.text(), "cannot open file: " + c.cause);
    ASSERT_NE(r.err.cause(), nullptr);
    EXPECT_EQ(r.err.cause()->text(), c.cause);
    EXPECT_EQ(r.format, "");
    EXPECT_EQ(r.image.pixels.data(), nullptr);
  }
}

TEST_F(LoadImage, ContentWithoutASignatureIsAnUnknownFormat) {
  const std::vector<std::string> paths = {
      write("empty.png", {}),
      write("short.png", {0x89, 'P', 'N', 'G'}),  // a PNG signature cut short
      write("short.jpg", {0xFF}),                 // half a JPEG signature
      write("text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}),
      write("ico.ico", {0, 0, 1, 0, 1, 0, 16, 16, 0, 1}),  // tenth byte not zero
      dir_,                                                // a directory opens but yields no bytes
      fifo(),                                              // must not wait for a writer
  };
  for (const std::string& p : paths) {
    LoadResult r = loadImage(p);
    ASSERT_TRUE(r.err) << p;
    EXPECT_EQ(r.err.text(), "unsupported or corrupt image: image: unknown format") << p;
    ASSERT_NE(r.err.cause(), nullptr);
    EXPECT_EQ(r.err.cause()->text(), "image: unknown format");
    EXPECT_EQ(r.format, "");
  }
  LoadResult mem = decodeImage(nullptr, 0);
  EXPECT_EQ(mem.err.text(), "image: unknown format");
}

TEST_F(LoadImage, FileDescriptorsAreClosedOnEveryPath) {
  std::string bad = write("bad.jpg", {0xFF, 0xD8, 0xFF});
  std::string text = write("t.txt", {'x'});
  // open returns the lowest free descriptor, so if a load leaked one, `after` would come out
  // higher than `before`.
  int before = open("/dev/null", O_RDONLY);
  close(before);
  for (int i = 0; i < 3; i++) {
    loadImage(bad);
    loadImage(text);
    loadImage(dir_);
  }
  int after = open("/dev/null", O_RDONLY);
  close(after);
  EXPECT_EQ(after, before);
}

// FileReader must behave exactly like MemoryReader over the same bytes,
// across its buffer boundary, large direct reads, seeks and the end.
TEST_F(LoadImage, FileReaderMatchesMemoryReader) {
  std::vector<uint8_t> bytes(200000);
  // Bytes vary with both i*7 and i/251, so a read from a wrong offset almost always differs from
  // the expected bytes.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::string p = write("data.bin", bytes);
  int fd = open(p.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  FileReader file(fd, bytes.size());
  MemoryReader mem(bytes.data(), bytes.size());
  EXPECT_EQ(file.size(), bytes.size());

  struct Op {
    int64_t seekTo;  // -1: no seek
    size_t readN;
  };
  // Reads straddle offset 65536 and exceed 64 KiB; the read of 64 bytes at 199990 returns only 10,
  // the next read at the end returns 0, 200001 bytes from 0 return 200000, and a zero-length read
  // is included.
  const std::vector<Op> ops = {{-1, 10},    {-1, 65530}, {-1, 100},     {-1, 70000}, {5, 3},
                               {65535, 2},  {131072, 1}, {199990, 64},  {-1, 5},     {0, 200001},
                               {200000, 1}, {100000, 0}, {65536, 65536}};
  for (const Op& op : ops) {
    if (op.seekTo >= 0) {
      ASSERT_TRUE(file.seek(static_cast<uint64_t>(op.seekTo)));
      ASSERT_TRUE(mem.seek(static_cast<uint64_t>(op.seekTo)));
    }
    std::vector<uint8_t> a(op.readN), b(op.readN);
    size_t na = file.read(a.data(), op.readN);
    size_t nb = mem.read(b.data(), op.readN);
    ASSERT_EQ(na, nb) << "seek " << op.seekTo << " read " << op.readN;
    a.resize(na);
    b.resize(nb);
    EXPECT_EQ(a, b) << "seek " << op.seekTo << " read " << op.readN;
    EXPECT_EQ(file.tell(), mem.tell());
  }
  // Seeking exactly to the end succeeded above, but one byte past it must fail for both readers.
  EXPECT_FALSE(file.seek(bytes.size() + 1));
  EXPECT_FALSE(mem.seek(bytes.size() + 1));
  close(fd);
}

}  // namespace
}  // namespace glimm
