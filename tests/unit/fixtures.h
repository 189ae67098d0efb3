#pragma once
// Helpers shared by the decoder tests: where fixtures live, reading a file,
// and comparing a decoded image with an expected raw RGBA file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/image.h"
#include "imageio/load.h"

namespace glimm::test {

// Path of a file under tests/fixtures/, e.g. fixture("jpeg_png/grey.jpg").
inline std::string fixture(const std::string& rel) { return std::string(GLIMM_SOURCE_DIR) + "/tests/fixtures/" + rel; }

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Success when img is width x height and its pixels equal the raw RGBA bytes
// of expectedPath; otherwise names the first differing pixel and both values.
inline ::testing::AssertionResult pixelsEqual(const Image& img, int64_t width, int64_t height,
                                              const std::string& expectedPath) {
  if (img.width != width || img.height != height)
    return ::testing::AssertionFailure() << "size " << img.width << "x" << img.height << ", expected " << width << "x"
                                         << height;
  std::vector<uint8_t> want = readFile(expectedPath);
  size_t bytes = static_cast<size_t>(width * height * 4);
  if (want.size() != bytes)
    return ::testing::AssertionFailure() << expectedPath << " holds " << want.size() << " bytes, expected " << bytes;
  const uint8_t* got = img.pixels.data();
  for (size_t i = 0; i < bytes; i += 4) {
    if (std::equal(got + i, got + i + 4, want.begin() + static_cast<ptrdiff_t>(i))) continue;
    size_t px = i / 4;
    char msg[160];
    std::snprintf(msg, sizeof msg, "first difference at (%zu, %zu): got RGBA %u %u %u %u, expected %u %u %u %u",
                  px % static_cast<size_t>(width), px / static_cast<size_t>(width), got[i], got[i + 1], got[i + 2],
                  got[i + 3], want[i], want[i + 1], want[i + 2], want[i + 3]);
    return ::testing::AssertionFailure() << msg;
  }
  return ::testing::AssertionSuccess();
}

// Like pixelsEqual, but every channel may differ by up to `tolerance`: for
// conversions whose reference rounds differently.
inline ::testing::AssertionResult pixelsNear(const Image& img, int64_t width, int64_t height,
                                             const std::string& expectedPath, int tolerance) {
  if (img.width != width || img.height != height)
    return ::testing::AssertionFailure() << "size " << img.width << "x" << img.height << ", expected " << width << "x"
                                         << height;
  std::vector<uint8_t> want = readFile(expectedPath);
  if (want.size() != static_cast<size_t>(width * height * 4))
    return ::testing::AssertionFailure() << expectedPath << " holds " << want.size() << " bytes";
  for (size_t i = 0; i < want.size(); ++i) {
    if (std::abs(img.pixels.data()[i] - want[i]) <= tolerance) continue;
    const size_t px = i / 4;
    return ::testing::AssertionFailure() << "channel " << i % 4 << " of pixel (" << px % static_cast<size_t>(width)
                                         << ", " << px / static_cast<size_t>(width) << "): got "
                                         << int{img.pixels.data()[i]} << ", expected " << int{want[i]};
  }
  return ::testing::AssertionSuccess();
}

// Fixes the memory budget for the life of the object, then returns to the
// machine's rule, so one test's limit never leaks into another.
class ScopedMemoryLimit {
 public:
  explicit ScopedMemoryLimit(uint64_t bytes) { setImageMemoryLimit(bytes); }
  ~ScopedMemoryLimit() { setImageMemoryLimit(0); }
  ScopedMemoryLimit(const ScopedMemoryLimit&) = delete;
  ScopedMemoryLimit& operator=(const ScopedMemoryLimit&) = delete;
};

// A failed decode: no image, and the error text equals `want`, or starts with
// it when `want` ends in "..." (for texts that carry sizes).
inline void expectDecodeError(const LoadResult& r, const std::string& want, const std::string& name) {
  ASSERT_TRUE(r.err) << name;
  if (want.ends_with("..."))
    EXPECT_EQ(r.err.text().substr(0, want.size() - 3), want.substr(0, want.size() - 3)) << name;
  else
    EXPECT_EQ(r.err.text(), want) << name;
  EXPECT_EQ(r.image.pixels.data(), nullptr) << name;
}

// The first n bytes of data: a file cut short.
inline std::vector<uint8_t> prefix(const std::vector<uint8_t>& data, size_t n) {
  return std::vector<uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(n, data.size())));
}

// Data a decoder must refuse, and a piece of the error it must give.
struct Refused {
  const char* what;
  std::vector<uint8_t> data;
  const char* cause;
};

// Whether text is one line of valid UTF-8 without control characters, as
// every error must be whatever the file held.
inline bool oneLineUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0, n = text.size(); i < n;) {
    const unsigned c = s[i];
    if (c < 0x20 || c == 0x7F) return false;
    const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > n || (len == 2 && c < 0xC2)) return false;
    for (size_t k = 1; k < len; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    if (len == 2 && c == 0xC2 && s[i + 1] < 0xA0) return false;  // C1 controls
    i += len;
  }
  return true;
}

// Each one fails with its cause in a one-line error and leaves no image.
inline void expectRefused(const std::vector<Refused>& cases) {
  for (const Refused& c : cases) {
    LoadResult r = decodeImage(c.data.data(), c.data.size());
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_THAT(r.err.text(), ::testing::HasSubstr(c.cause)) << c.what;
    EXPECT_TRUE(oneLineUtf8(r.err.text())) << c.what;
    EXPECT_EQ(r.image.pixels.data(), nullptr) << c.what;
  }
}

// Writes v big-endian at data[at, at + 4).
inline void putBig32(std::vector<uint8_t>& data, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// An ISO-BMFF file whose image spatial extents box, the "ispe" at `at`,
// says w x h.
inline std::vector<uint8_t> withExtents(std::vector<uint8_t> data, size_t at, uint32_t w, uint32_t h) {
  EXPECT_LT(at, data.size());
  putBig32(data, at + 8, w);  // after the type, version and flags
  putBig32(data, at + 12, h);
  return data;
}

}  // namespace glimm::test
