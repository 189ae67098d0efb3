#include "base/image.h"

#include "fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

namespace glimm {
namespace {

uint64_t physicalMemory() {
  return static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGE_SIZE));
}

TEST(AllocateImage, RefusesBadAndHugeSizesWithTheSize) {
  test::ScopedMemoryLimit limit(physicalMemory());  // the default
  struct Case {
    int64_t w, h;
    const char* text;
  };
  const Case cases[] = {
      {0, 10, "invalid image size: 0x10"},
      {10, -1, "invalid image size: 10x-1"},
      {200000, 200000, "image too large: 200000x200000 pixels need 160000000000 bytes"},
      {INT64_MAX, INT64_MAX,
       "image too large: 9223372036854775807x9223372036854775807 pixels need "
       "340282366920938463389587631136930004996 bytes"},
  };
  for (const Case& c : cases) {
    Image img;
    Error e = allocateImage(img, c.w, c.h);
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(img.pixels.data(), nullptr);
    EXPECT_EQ(img.width, 0);
  }
}

TEST(AllocateImage, LargeBuffersAreHugePageAligned) {
  Image img;
  ASSERT_FALSE(allocateImage(img, 2000, 1000));
  EXPECT_EQ(img.pixels.size(), 8000000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(img.pixels.data()) % (2u << 20), 0u);
  img.row(999)[7999] = 1;  // the whole buffer is writable

  Image small;
  ASSERT_FALSE(allocateImage(small, 3, 2));
  EXPECT_EQ(small.stride(), 12u);
  EXPECT_EQ(small.pixels.size(), 24u);
}

TEST(AllocateImage, MemoryLimitCanBeLowered) {
  test::ScopedMemoryLimit limit(1000);
  Image img;
  Error e = allocateImage(img, 16, 16);
  EXPECT_EQ(e.text(), "image too large: 16x16 pixels need 1024 bytes");
  EXPECT_FALSE(allocateImage(img, 10, 25));
  setImageMemoryLimit(UINT64_MAX);
  EXPECT_FALSE(allocateImage(img, 16, 16));
}

}  // namespace
}  // namespace glimm
