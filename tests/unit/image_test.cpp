/*
 * Tests for image buffer allocation against a memory budget. allocateImage, allocateSamples,
 * allocatePlanes and checkDecodeBudget are each expected to refuse an invalid or over-budget size
 * with an error naming the dimensions and byte counts, and not to keep the refused buffer.
 * ScopedMemoryLimit fixes the budget so that expected texts do not depend on the machine. An
 * image's raster, samples and planes are counted together against that one budget. Other tests
 * check that zeroed buffers read as zero and cost little resident memory until written, that large
 * buffers are 2 MiB aligned, and that half floats convert correctly.
 */
#include "base/image.h"

#include "base/memory_left.h"
#include "fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace glimm {
namespace {

// What this process could still have: the machine's MemAvailable or, when
// less, what its memory cgroup still allows.
uint64_t memoryLeft() { return std::min(availableMemory(), cgroupMemoryLeft()); }

// Reads the second field of /proc/self/statm (resident pages) and scales it by the page size; it
// returns 0 when the file cannot be opened or parsed.
uint64_t residentBytes() {
  unsigned long long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  // A partial parse may have filled only `pages`, so `resident` is reset to 0 rather than trusted.
  if (f && std::fscanf(f, "%llu %llu", &pages, &resident) != 2) resident = 0;
  if (f) std::fclose(f);
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGE_SIZE));
}

TEST(AllocateImage, RefusesBadAndHugeSizesWithTheSize) {
  // A 2^40-byte limit (1099511627776) makes the "bytes available" figure in the expected texts the
  // same on every machine.
  test::ScopedMemoryLimit limit(uint64_t{1} << 40);
  struct Case {
    int64_t w, h;
    const char* text;
  };
  // At 4 bytes per pixel, 600000x600000 needs 1.44e12 bytes, above 2^40; INT64_MAX squared needs
  // more than 64 bits, and the expected text holds the exact product rather than a wrapped one.
  const Case cases[] = {
      {0, 10, "invalid image size: 0x10"},
      {10, -1, "invalid image size: 10x-1"},
      {600000, 600000, "image too large: 600000x600000 pixels need 1440000000000 bytes, 1099511627776 bytes available"},
      {INT64_MAX, INT64_MAX,
       "image too large: 9223372036854775807x9223372036854775807 pixels need "
       "340282366920938463389587631136930004996 bytes, 1099511627776 bytes available"},
  };
  for (const Case& c : cases) {
    Image img;
    Error e = allocateImage(img, c.w, c.h);
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(img.pixels.data(), nullptr);
    EXPECT_EQ(img.width, 0);
    // Only budget refusals are resource errors; a zero or negative dimension is not.
    EXPECT_EQ(e.isResource(), std::string(c.text).starts_with("image too large")) << c.text;
  }
}

// The budget is half of what is available now, not a share of the machine.
TEST(AllocateImage, BudgetIsHalfTheMemoryAvailableNow) {
  // Memory is sampled on both sides of reading the budget, so the bounds hold even if it moves in
  // between, with 10% slack; e.g. 8 GiB before and 7.9 GiB after allow a budget of about 3.55 to
  // 4.4 GiB.
  const uint64_t before = memoryLeft();
  const uint64_t budget = imageMemoryLimit();
  const uint64_t after = memoryLeft();
  ASSERT_GT(before, 0u);
  EXPECT_GE(budget, std::min(before, after) / 2 * 9 / 10);
  EXPECT_LE(budget, std::max(before, after) / 2 * 11 / 10);
}

// A zeroed image is transparent black whether its memory was used before
// (small buffers) or not, and a large one costs nothing until written.
TEST(AllocateImage, ZeroedImagesCostNothingUntilWritten) {
  // Dirtying and freeing 4 KiB first may let malloc hand those 0xAB bytes to the 4096-byte 32x32
  // raster, so the zero check covers reused memory too.
  for (int i = 0; i < 8; i++) {
    void* dirty = std::malloc(4096);
    std::memset(dirty, 0xAB, 4096);
    std::free(dirty);
    Image small;
    ASSERT_FALSE(allocateImage(small, 32, 32, true));
    for (size_t b = 0; b < small.pixels.size(); b++) ASSERT_EQ(small.pixels.data()[b], 0) << b;
  }
  // 8192x8192x4 is 256 MiB; reading two bytes should touch only a page or two, so resident growth
  // must stay under 16 MiB.
  const uint64_t rss = residentBytes();
  Image big;
  ASSERT_FALSE(allocateImage(big, 8192, 8192, true));
  // Offset 8191*4+3 is the alpha byte of the last pixel of the last row.
  EXPECT_EQ(big.row(8191)[8191 * 4 + 3], 0);
  EXPECT_EQ(big.row(4000)[0], 0);
  EXPECT_LT(residentBytes(), rss + (uint64_t{16} << 20));
}

TEST(AllocateImage, LargeBuffersAreHugePageAligned) {
  Image img;
  ASSERT_FALSE(allocateImage(img, 2000, 1000));
  EXPECT_EQ(img.pixels.size(), 8000000u);
  // 2u << 20 is 2 MiB, so the 8,000,000-byte buffer must start on a 2 MiB boundary; the 3x2 image
  // below shows rows are 4 bytes per pixel with no padding.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(img.pixels.data()) % (2u << 20), 0u);
  img.row(999)[7999] = 1;  // the whole buffer is writable

  Image small;
  ASSERT_FALSE(allocateImage(small, 3, 2));
  EXPECT_EQ(small.stride(), 12u);
  EXPECT_EQ(small.pixels.size(), 24u);
}

TEST(AllocateImage, MemoryLimitCanBeLowered) {
  // 16x16x4 = 1024 bytes exceeds 1000 and is refused, while 10x25x4 = 1000 fits, so a request
  // equal to the limit is allowed; after setImageMemoryLimit(0) the 1024-byte image is accepted
  // again.
  test::ScopedMemoryLimit limit(1000);
  Image img;
  Error e = allocateImage(img, 16, 16);
  EXPECT_EQ(e.text(), "image too large: 16x16 pixels need 1024 bytes, 1000 bytes available");
  EXPECT_FALSE(allocateImage(img, 10, 25));
  setImageMemoryLimit(0);
  EXPECT_FALSE(allocateImage(img, 16, 16));
}

TEST(AllocateSamples, RasterAndSamplesShareTheBudget) {
  // 100x100 RGBA: a 40,000-byte raster plus 80,000 bytes of 16-bit samples.
  test::ScopedMemoryLimit limit(120000);
  Image img;
  ASSERT_FALSE(allocateImage(img, 100, 100));
  EXPECT_FALSE(allocateSamples(img, {4, 16, SampleType::U16}));
  EXPECT_TRUE(img.samples.stored());
  EXPECT_EQ(img.samples.data.size(), 80000u);
  // 4 F32 channels need 160,000 bytes; with the 40,000-byte raster that is 200,000, so the U16
  // samples already held are not added to the figure.
  Error e = allocateSamples(img, {4, 32, SampleType::F32});
  ASSERT_TRUE(e);
  EXPECT_TRUE(e.isResource());
  EXPECT_EQ(e.text(), "image too large: 100x100 pixels need 200000 bytes, 120000 bytes available");
  // An 8-bit file records what it is and stores nothing.
  EXPECT_FALSE(allocateSamples(img, {3, 8, SampleType::U8}));
  EXPECT_FALSE(img.samples.stored());
  EXPECT_EQ(img.samples.format.channels, 3);
}

// A decoder's library holds frames and planes of its own beside the image:
// the check before decoding counts them with the raster and the samples.
TEST(CheckDecodeBudget, CountsRasterSamplesAndTheLibrarysWorkingMemory) {
  // `working` counts bytes per pixel: 6 on 100x100 adds 60,000, and 6.0001 adds 60,001 for a total
  // of 100,001. The 2^30 case needs (4 + 1e9) x 2^60 bytes, exact in the text.
  test::ScopedMemoryLimit limit(100000);
  struct Case {
    int64_t w, h;
    double working;
    SampleFormat samples;
    const char* text;  // empty: fits
  };
  const Case cases[] = {
      {100, 100, 0, {}, ""},
      {100, 100, 6, {}, ""},  // 40,000 + 60,000
      {100, 100, 6.0001, {}, "image too large: 100x100 pixels need 100001 bytes, 100000 bytes available"},
      {100, 100, 4, {1, 16, SampleType::U16}, ""},  // 40,000 + 20,000 + 40,000
      {100,
       100,
       4.5,
       {1, 16, SampleType::U16},
       "image too large: 100x100 pixels need 105000 bytes, 100000 bytes available"},
      {100,
       100,
       0,
       {3, 32, SampleType::F32},
       "image too large: 100x100 pixels need 160000 bytes, 100000 bytes available"},
      {100, 100, 0, {4, 8, SampleType::U8}, ""},  // 8-bit samples have no buffer
      {1 << 30,
       1 << 30,
       1e9,
       {},
       "image too large: 1073741824x1073741824 pixels need 1152921509218532994427387904 bytes, 100000 bytes available"},
      {0, 5, 1, {}, "invalid image size: 0x5"},
  };
  for (const Case& c : cases) {
    Error e = checkDecodeBudget(c.w, c.h, c.working, c.samples);
    EXPECT_EQ(e.text(), c.text) << c.w << "x" << c.h << " + " << c.working;
    EXPECT_EQ(e.isResource(), std::string(c.text).starts_with("image too large")) << c.text;
  }
}

// The shifts round chroma sizes up: on 7x5, a shift of 1 gives 4 and 3; 10 and 12 bits take 2
// bytes a sample (luma 70 bytes); mono leaves chroma 0x0. The budget case needs 10,000 luma +
// 2x2,500 chroma + 40,000 raster = 55,000.
TEST(AllocatePlanes, ChromaSizesRoundUpAndEverythingSharesTheBudget) {
  const struct {
    uint8_t bits, sx, sy;
    bool mono;
    int64_t cw, ch;
    size_t lumaBytes;
  } cases[] = {
      {8, 1, 1, false, 4, 3, 35}, {10, 1, 0, false, 4, 5, 70}, {8, 0, 0, false, 7, 5, 35}, {12, 0, 0, true, 0, 0, 70}};
  for (const auto& c : cases) {
    Image img;
    ASSERT_FALSE(allocateImage(img, 7, 5));
    ASSERT_FALSE(allocatePlanes(img, c.bits, c.sx, c.sy, c.mono));
    EXPECT_EQ(img.planes.y.data.size(), c.lumaBytes);
    EXPECT_EQ(img.planes.cb.width, c.cw);
    EXPECT_EQ(img.planes.cr.height, c.ch);
    EXPECT_EQ(img.planes.cb.data.size(), static_cast<size_t>(c.cw * c.ch) * img.planes.bytesPerSample());
    EXPECT_TRUE(img.planes.present());
  }
  // 100x100 4:2:0 8-bit planes take 15,000 bytes beside a 40,000-byte raster.
  test::ScopedMemoryLimit limit(54999);
  Image img;
  ASSERT_FALSE(allocateImage(img, 100, 100));
  Error e = allocatePlanes(img, 8, 1, 1, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.text(), "image too large: 100x100 pixels need 55000 bytes, 54999 bytes available");
  EXPECT_FALSE(img.planes.present());
}

// Covers zero, normals, the largest finite half (65504), the smallest and largest subnormals, the
// smallest normal and both infinities. NaN is tested with isnan, since NaN never compares equal,
// and negative zero with signbit, since -0 == +0.
TEST(HalfToFloat, EveryClassOfHalf) {
  const struct {
    uint16_t h;
    float f;
  } cases[] = {{0x0000, 0.0f},     {0x3c00, 1.0f},          {0xc000, -2.0f},         {0x3555, 0.333251953125f},
               {0x7bff, 65504.0f}, {0x0001, 5.9604645e-8f}, {0x03ff, 6.0975552e-5f}, {0x0400, 6.1035156e-5f},
               {0x7c00, INFINITY}, {0xfc00, -INFINITY}};
  for (const auto& c : cases) EXPECT_EQ(halfToFloat(c.h), c.f) << std::hex << c.h;
  EXPECT_TRUE(std::isnan(halfToFloat(0x7e00)));
  EXPECT_TRUE(std::signbit(halfToFloat(0x8000)));
}

}  // namespace
}  // namespace glimm
