#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::fixture;
using test::pixelsEqual;
using test::readFile;

// Fixtures from cwebp and webpmux, expected pixels from dwebp (lossless ones
// also equal the source), the animation's first frame from libwebp's
// animation decoder: tests/fixtures/codecs/make.py.
TEST(Webp, DecodesAsDwebp) {
  for (const char* name : {"lossy.webp", "lossy_alpha.webp", "lossless.webp", "animated.webp"}) {
    std::string path = fixture("codecs/") + name;
    LoadResult r = loadImage(path);
    ASSERT_FALSE(r.err) << name << ": " << r.err.text();
    EXPECT_EQ(r.format, "webp");
    EXPECT_TRUE(pixelsEqual(r.image, 23, 17, path + ".rgba")) << name;
  }
}

// An animation cut after its complete first frame still shows that frame.
TEST(Webp, AnimationCutAfterTheFirstFrameOpens) {
  std::vector<uint8_t> d = readFile(fixture("codecs/animated.webp"));
  std::string text(d.begin(), d.end());
  size_t second = text.find("ANMF", text.find("ANMF") + 4);
  ASSERT_NE(second, std::string::npos);
  d.resize(second + 20);
  LoadResult r = decodeImage(d.data(), d.size());
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_TRUE(pixelsEqual(r.image, 23, 17, fixture("codecs/animated.webp.rgba")));
}

TEST(Webp, HostileFilesAreErrors) {
  const std::vector<uint8_t> lossy = readFile(fixture("codecs/lossy.webp"));
  const std::vector<uint8_t> lossless = readFile(fixture("codecs/lossless.webp"));
  ASSERT_GT(lossy.size(), 100u);
  auto with = [](std::vector<uint8_t> d, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), d.begin() + static_cast<ptrdiff_t>(at));
    return d;
  };
  // The lossless header: signature 0x2F at 20, then 14 bits each of width - 1
  // and height - 1; all ones claim 16384x16384.
  const std::vector<test::Refused> cases = {
      {"RIFF header only", test::prefix(lossy, 12), "truncated file"},
      {"cut in the chunk header", test::prefix(lossy, 16), "truncated file"},
      {"cut in the image data", test::prefix(lossy, lossy.size() - 40), "truncated file"},
      {"RIFF size ending inside the image chunk", with(lossy, 4, {40, 0, 0, 0}), "invalid file structure"},
      {"damaged frame tag", with(lossy, 23, {0, 0, 0}), "invalid"},
      {"unknown lossless version", with(lossless, 24, {0xFF}), "invalid"},
      {"16384x16384 past the memory budget", with(lossless, 21, {0xFF, 0xFF, 0xFF, 0x0F}),
       "webp: image too large: 16384x16384 pixels need 2147483648 bytes"},
  };
  test::ScopedMemoryLimit limit(1 << 20);
  test::expectRefused(cases);
}

}  // namespace
}  // namespace glimm
