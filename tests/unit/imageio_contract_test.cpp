// The decoder contract kept in one place (decodeWith) and the progress a
// decode reports through its reader.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "fixtures.h"
#include "imageio/decoder.h"
#include "imageio/load.h"
#include "imageio/reader.h"

namespace glimm {
namespace {

// Fails after filling a 4x4 image, in the way its constructor says.
class FailingDecoder : public Decoder {
 public:
  enum class How { Cause, Budget, Throw, Succeed };
  explicit FailingDecoder(How how) : how_(how) {}
  const char* name() const override { return "fake"; }
  bool matches(const uint8_t*, size_t) const override { return true; }
  Error decode(Reader&, Image& out, DecodeProgress&) const override {
    if (Error e = allocateImage(out, 4, 4)) return e;
    switch (how_) {
      case How::Cause: return Error("bad data");
      case How::Budget: return Error::resource("image too large: 9x9 pixels need 324 bytes, 100 bytes available");
      case How::Throw: throw std::bad_alloc();
      case How::Succeed: return Error();
    }
    return Error();
  }

 private:
  How how_;
};

TEST(DecodeWith, NamesTheFormatAndEmptiesTheImageOnFailure) {
  struct Case {
    FailingDecoder::How how;
    const char* text;  // empty: success
  };
  const Case cases[] = {
      {FailingDecoder::How::Cause, "fake: bad data"},
      {FailingDecoder::How::Budget, "fake: image too large: 9x9 pixels need 324 bytes, 100 bytes available"},
      {FailingDecoder::How::Throw, "fake: out of memory"},
      {FailingDecoder::How::Succeed, ""},
  };
  for (const Case& c : cases) {
    MemoryReader in(nullptr, 0);
    DecodeProgress progress(nullptr);
    Image img;
    Error e = decodeWith(FailingDecoder(c.how), in, img, progress);
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.isResource(), c.how == FailingDecoder::How::Budget) << c.text;
    EXPECT_EQ(img.pixels.data() == nullptr, static_cast<bool>(e)) << c.text;
  }
}

// The reader's position is the input's share of the progress, reported at
// least every 64 KiB; a decoder that keeps a share for later fills it.
TEST(DecodeProgress, FollowsTheReaderAndThenTheDecodersOwnWork) {
  std::vector<uint8_t> bytes(1 << 20);
  MemoryReader mem(bytes.data(), bytes.size());
  Progress shown;
  DecodeProgress progress(&shown);
  ProgressReader in(mem, progress);
  std::vector<uint8_t> buf(10000);
  while (in.read(buf.data(), buf.size()) > 0) {
    const double at = static_cast<double>(in.tell()) / static_cast<double>(bytes.size());
    EXPECT_LE(shown.Get(), at + 1e-6);
    EXPECT_GE(shown.Get(), at - 65536.0 / static_cast<double>(bytes.size()) - 1e-6);
  }
  EXPECT_FLOAT_EQ(shown.Get(), 1);

  progress.setInputShare(0.5);
  progress.input(bytes.size(), bytes.size());
  EXPECT_FLOAT_EQ(shown.Get(), 0.5);
  progress.output(3, 4);
  EXPECT_FLOAT_EQ(shown.Get(), 0.875);
}

TEST(DecodeProgress, EndsAtOneForEveryDecodedFormat) {
  const char* files[] = {"jpeg_png/progressive.jpg", "jpeg_png/baseline.jpg", "jpeg_png/g8.png",
                         "gif_tiff/basic.gif",       "bmp_ico/rgb24.bmp",     "bmp_ico/png.ico"};
  for (const char* f : files) {
    Progress shown;
    LoadResult r = loadImage(test::fixture(f), &shown);
    ASSERT_FALSE(r.err) << f << ": " << r.err.text();
    EXPECT_FLOAT_EQ(shown.Get(), 1) << f;
  }
}

}  // namespace
}  // namespace glimm
