// PFM and Radiance RGBE: files made here, their samples checked against the
// values written and their raster against the exposure formula.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "color/exposure.h"
#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::expectRefused;
using test::Refused;
using test::ScopedMemoryLimit;

// Headers are built as text and turned into bytes here.
std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The float samples of a decoded image, in order.
std::vector<float> floatsOf(const Image& img) {
  // The vector is sized width × height × channels and filled by a byte copy, so -0.0, infinities
  // and subnormals keep their exact bits for the memcmp checks.
  std::vector<float> v(static_cast<size_t>(img.width * img.height) * img.samples.format.channels);
  std::memcpy(v.data(), img.samples.data.data(), v.size() * 4);
  return v;
}

// The raster is the samples at exposure 0: grey replicated, opaque.
void expectRasterOfSamples(const Image& img, const std::string& name) {
  // A one-channel image repeats its only sample in R, G and B; a three-channel image maps sample c
  // to channel c. Each byte must equal exposedByte at exposure 0 and alpha must be 255; the first
  // mismatch stops the check.
  const int ch = img.samples.format.channels;
  const std::vector<float> s = floatsOf(img);
  for (int64_t p = 0; p < img.width * img.height; ++p) {
    const uint8_t* d = img.pixels.data() + 4 * p;
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(d[c], exposedByte(s[static_cast<size_t>(p) * ch + (ch == 1 ? 0 : c)], 0)) << name << " pixel " << p;
    ASSERT_EQ(d[3], 255) << name << " pixel " << p;
  }
}

// Values across the range: zero, tiny, the raster's middle, above one,
// negative, and the specials.
float sampleValue(size_t i) {
  // Seventeen values, picked by i modulo 17.
  static const float kValues[] = {0.0f,  1e-6f, 0.18f,  0.5f, 1.0f, 2.5f,     -0.25f, 65504.0f, 1e20f,
                                  0.01f, 0.75f, 3e-39f, 0.3f, 7.0f, INFINITY, -0.0f,  0.0031f};
  // From index 17 on, i/1024 is added so repeats of the table differ: i = 18 gives 1e-6 + 18/1024.
  // Infinity stays infinite.
  return kValues[i % (sizeof kValues / sizeof kValues[0])] + (i >= 17 ? static_cast<float>(i) / 1024 : 0.0f);
}

// v is in top-down order with row y at y·w·ch, and little picks the byte order of each 4-byte
// sample.
std::vector<uint8_t> pfm(const std::string& header, int w, int h, int ch, bool little, const std::vector<float>& v) {
  std::vector<uint8_t> out = bytes(header);
  for (int y = h - 1; y >= 0; --y)  // the bottom row first
    for (int i = 0; i < w * ch; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &v[static_cast<size_t>(y * w * ch + i)], 4);
      // For big-endian files, each sample's four bytes are reversed from the host's in-memory
      // order.
      if (!little) bits = __builtin_bswap32(bits);
      out.insert(out.end(), reinterpret_cast<uint8_t*>(&bits), reinterpret_cast<uint8_t*>(&bits) + 4);
    }
  return out;
}

TEST(Pfm, DecodesBothByteOrdersAndBothLayouts) {
  struct Case {
    const char* header;
    int w, h, ch;
    bool little;
  };
  // The scale's sign gives the byte order: negative for little-endian, positive for big-endian.
  // "Pf" holds one channel where "PF" holds three. Header fields may be split by spaces instead of
  // newlines.
  const Case cases[] = {
      {"PF\n5 3\n1.0\n", 5, 3, 3, false},     {"PF\n5 3\n-1.0\n", 5, 3, 3, true},
      {"Pf\n4 6\n-1\n", 4, 6, 1, true},       {"Pf 4 6 2.5\n", 4, 6, 1, false},  // the scale's size is not applied
      {"PF\r\n1 1\r\n-0.5\n", 1, 1, 3, true},  // one whitespace character after the scale, whatever it is
  };
  for (const Case& c : cases) {
    std::vector<float> v(static_cast<size_t>(c.w * c.h * c.ch));
    // 5i + 1 modulo 17 visits every table entry, since 5 and 17 share no factor; larger i add
    // offsets.
    for (size_t i = 0; i < v.size(); ++i) v[i] = sampleValue(i * 5 + 1);
    const std::vector<uint8_t> file = pfm(c.header, c.w, c.h, c.ch, c.little, v);
    LoadResult r = decodeImage(file.data(), file.size());
    ASSERT_FALSE(r.err) << c.header << r.err.text();
    EXPECT_EQ(r.format, "pfm");
    EXPECT_EQ(r.image.width, c.w);
    EXPECT_EQ(r.image.height, c.h);
    EXPECT_EQ(r.image.samples.format.channels, c.ch);
    EXPECT_EQ(r.image.samples.format.bits, 32);
    EXPECT_EQ(r.image.samples.format.type, SampleType::F32);
    const std::vector<float> got = floatsOf(r.image);
    // Compared bit for bit, so -0.0 is not accepted as 0.0.
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(std::memcmp(&got[i], &v[i], 4), 0) << c.header << " sample " << i;
    expectRasterOfSamples(r.image, c.header);
  }
}

TEST(Pfm, HostileFilesAreErrors) {
  std::vector<uint8_t> cut = pfm("PF\n2 2\n-1.0\n", 2, 2, 3, true, std::vector<float>(12, 0.5f));
  // Dropping the last byte leaves the final sample incomplete.
  cut.pop_back();
  // The 60000x60000 header would need far more than the ten bytes after it, and is refused as
  // truncated rather than by allocating. 4294967296 is 2^32, beyond 31 bits. The endless header is
  // 300 digits with no terminator.
  expectRefused({
      {"data cut short", cut, "pfm: truncated file"},
      {"60000x60000 in a few bytes", bytes("PF\n60000 60000\n-1.0\n0123456789"), "pfm: truncated file"},
      {"header only", bytes("PF\n"), "pfm: truncated header"},
      {"no byte after the scale", bytes("PF\n1 1\n-1.0"), "pfm: truncated header"},
      {"zero scale", bytes("PF\n1 1\n0.0\n"), "pfm: invalid scale \"0.0\""},
      {"scale not a number", bytes("Pf\n1 1\nabc\n1234"), "pfm: invalid scale \"abc\""},
      {"negative width", bytes("PF\n-2 1\n-1.0\n"), "pfm: invalid header"},
      {"width past 31 bits", bytes("PF\n4294967296 1\n-1.0\n"), "pfm: invalid header"},
      {"zero height", bytes("PF\n2 0\n-1.0\n"), "pfm: invalid image size: 2x0"},
      {"endless header", bytes("PF\n" + std::string(300, '1')), "pfm: invalid header"},
  });
}

// 64 × 64 × 4 = 16384 raster bytes plus 64 × 64 × 3 × 4 = 49152 sample bytes is exactly 65536. So
// a limit one byte lower must fail with a resource error, and a limit of exactly 64 KiB must pass.
TEST(Pfm, SamplesAndRasterCountTogetherInTheBudget) {
  // 64x64 RGB: a 16 KiB raster and 48 KiB of samples; 64 KiB is not enough.
  const std::vector<uint8_t> file = pfm("PF\n64 64\n-1\n", 64, 64, 3, true, std::vector<float>(64 * 64 * 3, 1.0f));
  {
    // The braces end this limit before the next one is set, so the two never overlap.
    ScopedMemoryLimit limit(64 * 1024 - 1);
    LoadResult r = decodeImage(file.data(), file.size());
    ASSERT_TRUE(r.err);
    EXPECT_TRUE(r.err.isResource()) << r.err.text();
  }
  ScopedMemoryLimit limit(64 * 1024);
  EXPECT_FALSE(decodeImage(file.data(), file.size()).err);
}

// Radiance: pixels as (R, G, B, E) bytes, and the floats they stand for.
struct Rgbe {
  uint8_t r, g, b, e;
};

// Each channel is v · 2^(e − 136), that is v/256 · 2^(e − 128): v = 200 with e = 128 gives
// 0.78125. An exponent of 0 means zero whatever v holds.
float rgbeValue(uint8_t v, uint8_t e) { return e == 0 ? 0.0f : static_cast<float>(std::ldexp(v, e - 136)); }

// A w x h picture with runs (for the run-length paths) and varied exponents,
// zero and the extremes included.
std::vector<Rgbe> picture(int w, int h) {
  std::vector<Rgbe> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      // The first three columns share exponent 128, the first five share R = 200 and the first
      // four G = 7, giving runs for the encoders. Later columns vary; since 37 is odd, (i · 37)
      // mod 256 reaches every exponent, 0 and 255 included, over any 256 consecutive pixels.
      const uint8_t e = x < 3 ? 128 : static_cast<uint8_t>((i * 37) % 256);
      p.push_back({static_cast<uint8_t>(x < 5 ? 200 : i * 13), static_cast<uint8_t>(x < 4 ? 7 : i * 29),
                   static_cast<uint8_t>(255 - i), e});
    }
  return p;
}

// One scan line run-length encoded channel by channel: runs of three or
// more equal bytes as runs, the rest as literal stretches.
void encodeRle(std::vector<uint8_t>& out, const Rgbe* px, int n) {
  // Each new-style line starts with 2, 2 and the width's high and low bytes. Then all R bytes of
  // the line are coded, then G, B and E.
  out.insert(out.end(), {2, 2, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)});
  for (int c = 0; c < 4; ++c) {
    auto at = [&](int i) { return (&px[i].r)[c]; };
    for (int i = 0; i < n;) {
      int run = 1;
      while (i + run < n && run < 127 && at(i + run) == at(i)) ++run;
      // A run is stored as 128 + length and one byte; the length stops at 127 so the code fits in
      // a byte.
      if (run >= 3) {
        out.push_back(static_cast<uint8_t>(128 + run));
        out.push_back(at(i));
        i += run;
        continue;
      }
      int lit = 0;
      std::vector<uint8_t> stretch;
      // A literal stretch stops before three equal bytes, which are left for a run. It holds at
      // most 128 bytes, with its count written first.
      while (i + lit < n && lit < 128 &&
             !(i + lit + 2 < n && at(i + lit) == at(i + lit + 1) && at(i + lit) == at(i + lit + 2)))
        stretch.push_back(at(i + lit++));
      out.push_back(static_cast<uint8_t>(lit));
      out.insert(out.end(), stretch.begin(), stretch.end());
      i += lit;
    }
  }
}

// The old form: a pixel equal to the one before becomes a repeat, counts
// above 255 spread over consecutive repeats, low byte first.
void encodeOld(std::vector<uint8_t>& out, const Rgbe* px, int n) {
  // Each pixel is written whole, then its repeats as (1, 1, 1, count) markers, each further marker
  // worth 256 times the one before. A count of 700 becomes 188 then 2, since 188 + 2 × 256 = 700.
  for (int i = 0; i < n;) {
    out.insert(out.end(), {px[i].r, px[i].g, px[i].b, px[i].e});
    int run = 0;
    while (i + 1 + run < n && std::memcmp(&px[i + 1 + run], &px[i], 4) == 0) ++run;
    for (int left = run; left > 0; left >>= 8) out.insert(out.end(), {1, 1, 1, static_cast<uint8_t>(left & 0xFF)});
    i += 1 + run;
  }
}

enum class Lines { Flat, Rle, Old };

std::vector<uint8_t> radiance(const std::string& header, int w, int h, const std::vector<Rgbe>& p, Lines how) {
  // "-Y h +X w" makes scan lines rows, top to bottom, each read left to right.
  std::vector<uint8_t> out = bytes(header + "-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n");
  for (int y = 0; y < h; ++y) {
    const Rgbe* row = &p[static_cast<size_t>(y * w)];
    if (how == Lines::Rle)
      encodeRle(out, row, w);
    else if (how == Lines::Old)
      encodeOld(out, row, w);
    else
      for (int x = 0; x < w; ++x) out.insert(out.end(), {row[x].r, row[x].g, row[x].b, row[x].e});
  }
  return out;
}

// Each sample must match rgbeValue of the pixel's byte and exponent bit for bit, with the file's
// pixels in p's order.
void expectPicture(const LoadResult& r, int w, int h, const std::vector<Rgbe>& p, const std::string& name) {
  ASSERT_FALSE(r.err) << name << ": " << r.err.text();
  EXPECT_EQ(r.format, "hdr");
  ASSERT_EQ(r.image.width, w) << name;
  ASSERT_EQ(r.image.height, h) << name;
  EXPECT_EQ(r.image.samples.format.channels, 3);
  EXPECT_EQ(r.image.samples.format.bits, 32);
  EXPECT_EQ(r.image.samples.format.type, SampleType::F32);
  const std::vector<float> got = floatsOf(r.image);
  for (size_t i = 0; i < p.size(); ++i) {
    const float want[3] = {rgbeValue(p[i].r, p[i].e), rgbeValue(p[i].g, p[i].e), rgbeValue(p[i].b, p[i].e)};
    ASSERT_EQ(std::memcmp(&got[3 * i], want, 12), 0)
        << name << " pixel " << i << ": " << got[3 * i] << " " << got[3 * i + 1] << " " << got[3 * i + 2];
  }
  expectRasterOfSamples(r.image, name);
}

TEST(Radiance, DecodesFlatRunLengthAndOldScanLines) {
  const std::string plain = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
  struct Case {
    const char* name;
    std::string header;
    int w, h;
    Lines how;
  };
  // The 300-wide lines pass the 127-byte run cap and need several runs. The 700-wide old lines
  // need a second repeat marker. The 5-wide file is written flat.
  const Case cases[] = {
      {"flat", plain, 9, 4, Lines::Flat},
      {"run-length", plain, 9, 4, Lines::Rle},
      {"run-length, runs longer than 127", plain, 300, 2, Lines::Rle},
      {"old runs", plain, 9, 4, Lines::Old},
      {"old runs of more than 255 pixels", plain, 700, 2, Lines::Old},
      {"narrower than run-length lines allow", plain, 5, 3, Lines::Flat},
      {"RGBE signature, other header lines, CR LF", "#?RGBE\r\n# made here\r\nEXPOSURE=2.0\r\nGAMMA=1\r\n\r\n", 9, 2,
       Lines::Rle},
  };
  for (const Case& c : cases) {
    std::vector<Rgbe> p = picture(c.w, c.h);
    // Only row 0 gets the long run: pixels 10 to w − 11 copy pixel 10, which is 280 pixels at
    // width 300 and 680 at width 700.
    if (c.w > 255)  // long runs of one pixel
      for (int x = 10; x < c.w - 10; ++x) p[static_cast<size_t>(x)] = p[10];
    const std::vector<uint8_t> file = radiance(c.header, c.w, c.h, p, c.how);
    expectPicture(decodeImage(file.data(), file.size()), c.w, c.h, p, c.name);
  }
}

TEST(Radiance, EveryOrientation) {
  // The picture as it is shown, 3 wide and 2 high; each file stores it
  // scan line by scan line as its resolution line says.
  const int w = 3, h = 2;
  const std::vector<Rgbe> p = picture(w, h);
  struct Case {
    const char* resolution;
    bool rowsFirst, firstForward, secondForward;  // forward: from the top, from the left
  };
  const Case cases[] = {
      {"-Y 2 +X 3", true, true, true},   {"-Y 2 -X 3", true, true, false},   {"+Y 2 +X 3", true, false, true},
      {"+Y 2 -X 3", true, false, false}, {"+X 3 -Y 2", false, true, true},   {"+X 3 +Y 2", false, true, false},
      {"-X 3 -Y 2", false, false, true}, {"-X 3 +Y 2", false, false, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = bytes(std::string("#?RADIANCE\n\n") + c.resolution + "\n");
    // outer counts scan lines and inner the pixels in each: rows of w when Y comes first, columns
    // of h when X does.
    const int outer = c.rowsFirst ? h : w, inner = c.rowsFirst ? w : h;
    for (int a = 0; a < outer; ++a)
      for (int b = 0; b < inner; ++b) {
        // An axis runs backwards when its sign says so: -Y and +X are forward, +Y and -X backward.
        const int i = c.firstForward ? a : outer - 1 - a, j = c.secondForward ? b : inner - 1 - b;
        // When columns are the scan lines, i is the x and j the y, so the shown pixel is p[j · w +
        // i].
        const Rgbe& px = p[static_cast<size_t>(c.rowsFirst ? i * w + j : j * w + i)];
        file.insert(file.end(), {px.r, px.g, px.b, px.e});
      }
    expectPicture(decodeImage(file.data(), file.size()), w, h, p, c.resolution);
  }
}

TEST(Radiance, HostileFilesAreErrors) {
  // A one-row, nine-wide picture; each case below supplies its scan line data.
  const std::string head = "#?RADIANCE\n\n-Y 1 +X 9\n";
  // Losing the last three bytes leaves the final line's data incomplete.
  std::vector<uint8_t> cut = radiance("#?RADIANCE\n\n", 9, 4, picture(9, 4), Lines::Rle);
  cut.resize(cut.size() - 3);
  // The 70000 header characters pass the 64 KiB header limit before any blank line.
  std::vector<uint8_t> longHeader = bytes("#?RADIANCE\n" + std::string(70000, 'x') + "\n\n-Y 1 +X 1\n0000");
  auto withData = [&](const std::string& h, std::vector<uint8_t> data) {
    std::vector<uint8_t> f = bytes(h);
    f.insert(f.end(), data.begin(), data.end());
    f.resize(std::max<size_t>(f.size(), h.size() + 12), 0);  // enough for the size check
    return f;
  };
  // The 60000-wide line header is 2, 2 and 0xEA60, which is 60000 and matches the width, so only
  // the missing data refuses it. Against the nine-wide head: 0, 10 declares ten pixels, 128 + 10
  // is a run of ten and 10 a literal of ten, each past nine. The old-form 1, 1, 1, 3 repeats with
  // no pixel before it, and one pixel followed by a repeat of 9 makes ten.
  expectRefused({
      {"XYZE pixels", bytes("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n0000"),
       "hdr: unsupported pixel format \"32-bit_rle_xyze\""},
      {"no blank line", bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), "hdr: truncated header"},
      {"header past 64 KiB", longHeader, "hdr: header too long"},
      {"no resolution line", bytes("#?RADIANCE\n\n"), "hdr: truncated header"},
      {"axes without signs", bytes("#?RADIANCE\n\nY 1 X 1\n0000"), "hdr: invalid resolution line"},
      {"one axis twice", bytes("#?RADIANCE\n\n-Y 1 +Y 1\n0000"), "hdr: invalid resolution line"},
      {"letters for a size", bytes("#?RADIANCE\n\n-Y one +X 1\n0000"), "hdr: invalid resolution line"},
      {"zero width", bytes("#?RADIANCE\n\n-Y 1 +X 0\n"), "hdr: invalid image size: 0x1"},
      {"data cut short", cut, "hdr: truncated file"},
      {"60000x60000 in a few bytes", bytes("#?RADIANCE\n\n-Y 60000 +X 60000\n\x02\x02\xEA\x60"), "hdr: truncated file"},
      {"scan line of the wrong length", withData(head, {2, 2, 0, 10}), "hdr: scan line length mismatch"},
      {"run past the line's end", withData(head, {2, 2, 0, 9, 128 + 10, 5}), "hdr: run past the end of a scan line"},
      {"literal past the line's end", withData(head, {2, 2, 0, 9, 10}), "hdr: run past the end of a scan line"},
      {"old repeat with nothing before", withData(head, {1, 1, 1, 3}), "hdr: invalid run"},
      {"old repeat past the line's end", withData(head, {9, 9, 9, 9, 1, 1, 1, 9}),
       "hdr: run past the end of a scan line"},
  });
}

}  // namespace
}  // namespace glimm
