// YUV4MPEG2 streams made in the test: planes as stored, the raster's
// conversion, frames found by offset or by walking, and streams that lie.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imageio/load.h"

namespace glimm {
namespace {

struct Form {
  const char* tag;  // after C; empty: no C parameter (4:2:0, centred)
  int shiftX, shiftY, bits;
  bool mono;
  ChromaSiting siting;
};

constexpr Form kForms[] = {
    {"", 1, 1, 8, false, ChromaSiting::Center},          {"420jpeg", 1, 1, 8, false, ChromaSiting::Center},
    {"420paldv", 1, 1, 8, false, ChromaSiting::TopLeft}, {"420mpeg2", 1, 1, 8, false, ChromaSiting::Left},
    {"420", 1, 1, 8, false, ChromaSiting::Center},       {"422", 1, 0, 8, false, ChromaSiting::Left},
    {"444", 0, 0, 8, false, ChromaSiting::Unknown},      {"mono", 0, 0, 8, true, ChromaSiting::Unknown},
    {"420p10", 1, 1, 10, false, ChromaSiting::Center},   {"422p12", 1, 0, 12, false, ChromaSiting::Left},
    {"444p16", 0, 0, 16, false, ChromaSiting::Unknown},  {"444p9", 0, 0, 9, false, ChromaSiting::Unknown},
    {"mono16", 0, 0, 16, true, ChromaSiting::Unknown},   {"mono12", 0, 0, 12, true, ChromaSiting::Unknown},
};

// The planes of one frame as the file stores them: Y, then Cb and Cr.
std::vector<std::vector<uint8_t>> randomPlanes(const Form& f, int w, int h, std::mt19937& rng) {
  const int bps = f.bits > 8 ? 2 : 1;
  const int cw = (w + (1 << f.shiftX) - 1) >> f.shiftX, ch = (h + (1 << f.shiftY) - 1) >> f.shiftY;
  std::vector<std::vector<uint8_t>> planes;
  for (int p = 0; p < (f.mono ? 1 : 3); ++p) {
    const size_t n = static_cast<size_t>(p == 0 ? w * h : cw * ch);
    std::vector<uint8_t> bytes(n * bps);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t v = rng() & ((1u << f.bits) - 1);
      bytes[i * bps] = static_cast<uint8_t>(v);
      if (bps == 2) bytes[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    planes.push_back(std::move(bytes));
  }
  return planes;
}

std::vector<uint8_t> stream(const std::string& header, const std::vector<std::string>& frameLines,
                            const std::vector<std::vector<std::vector<uint8_t>>>& frames) {
  std::vector<uint8_t> d(header.begin(), header.end());
  for (size_t k = 0; k < frames.size(); ++k) {
    d.insert(d.end(), frameLines[k].begin(), frameLines[k].end());
    for (const auto& p : frames[k]) d.insert(d.end(), p.begin(), p.end());
  }
  return d;
}

std::vector<uint8_t> bytesOf(const Plane& p) {
  return std::vector<uint8_t>(p.data.data(), p.data.data() + p.data.size());
}

// Every form, odd sizes (chroma planes round up), each frame's planes equal
// to its bytes in the file, with the file's layout; bare FRAME lines (found
// by offset) and FRAME lines with parameters (walked) alike.
TEST(Y4m, PlanesAreTheFilesBytesInEveryForm) {
  std::mt19937 rng(19);
  for (const Form& f : kForms) {
    for (bool params : {false, true}) {
      SCOPED_TRACE(std::string("C") + f.tag + (params ? " with FRAME parameters" : ""));
      std::string header = "YUV4MPEG2 W7 H5 F25:1 Ip A1:1";
      if (*f.tag) header += std::string(" C") + f.tag;
      header += " XYSCSS=420JPEG\n";
      std::vector<std::vector<std::vector<uint8_t>>> frames;
      std::vector<std::string> lines;
      for (int k = 0; k < 3; ++k) {
        frames.push_back(randomPlanes(f, 7, 5, rng));
        lines.push_back(params && k == 1 ? "FRAME Ib XTAG=long\n" : "FRAME\n");
      }
      const std::vector<uint8_t> d = stream(header, lines, frames);
      for (int k = 0; k < 3; ++k) {
        FrameQuery q;
        q.index = k;
        LoadResult r = decodeFrame(d.data(), d.size(), q);
        ASSERT_FALSE(r.err) << r.err.text();
        EXPECT_EQ(r.format, "y4m");
        EXPECT_EQ(q.count, 3);
        EXPECT_EQ(q.delayMs, 40);
        const Planes& p = r.image.planes;
        EXPECT_EQ(p.bits, f.bits);
        EXPECT_EQ(p.chromaShiftX, f.mono ? 0 : f.shiftX);
        EXPECT_EQ(p.chromaShiftY, f.mono ? 0 : f.shiftY);
        EXPECT_EQ(p.monochrome, f.mono);
        EXPECT_EQ(p.siting, f.siting);
        EXPECT_FALSE(p.fullRange);
        EXPECT_EQ(p.matrix, YCbCrMatrix::BT601);
        EXPECT_EQ(bytesOf(p.y), frames[k][0]);
        if (!f.mono) {
          EXPECT_EQ(bytesOf(p.cb), frames[k][1]);
          EXPECT_EQ(bytesOf(p.cr), frames[k][2]);
        }
      }
      // A plain load is frame 0.
      LoadResult plain = decodeImage(d.data(), d.size());
      ASSERT_FALSE(plain.err) << plain.err.text();
      EXPECT_EQ(bytesOf(plain.image.planes.y), frames[0][0]);
    }
  }
}

// One uniform frame of (y, cb, cr) at the stream's depth and size.
std::vector<uint8_t> uniform(const std::string& params, int w, int h, int bits, uint32_t y, uint32_t cb, uint32_t cr) {
  const std::string header = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " " + params + "\n";
  std::vector<uint8_t> d(header.begin(), header.end());
  const std::string frame = "FRAME\n";
  d.insert(d.end(), frame.begin(), frame.end());
  auto put = [&](uint32_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      d.push_back(static_cast<uint8_t>(v));
      if (bits > 8) d.push_back(static_cast<uint8_t>(v >> 8));
    }
  };
  const size_t luma = static_cast<size_t>(w) * static_cast<size_t>(h), chroma = luma;  // 4:4:4
  put(y, luma);
  put(cb, chroma);
  put(cr, chroma);
  return d;
}

// The conversion: the matrix chosen by height (BT.709 from 720 rows on),
// limited range unless the header says full, scaled with the depth, results
// rounded half up and clamped. Expected values worked out by hand from the
// matrix equations.
TEST(Y4m, ConvertsByHeightRangeAndDepth) {
  struct Case {
    const char* params;
    int h, bits;
    uint32_t y, cb, cr;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {"C444", 2, 8, 16, 128, 128, 0, 0, 0},         // black
      {"C444", 2, 8, 235, 128, 128, 255, 255, 255},  // white
      {"C444", 2, 8, 0, 0, 0, 0, 136, 0},            // below black: G 135.58 from chroma, R and B clamped
      {"C444", 2, 8, 126, 128, 128, 128, 128, 128},  // (126-16)*255/219 = 128.08
      {"C444", 2, 8, 81, 90, 240, 254, 0, 0},        // BT.601 red: R 254.44
      {"C444", 720, 8, 63, 102, 240, 255, 1, 0},     // BT.709 red: R 255.51, G 0.58
      {"C444", 719, 8, 63, 102, 240, 233, 0, 2},     // the same through BT.601: R 233.48, B 2.28
      {"C444 XCOLORRANGE=FULL", 2, 8, 255, 128, 128, 255, 255, 255},  // full range
      {"C444 XCOLORRANGE=FULL", 2, 8, 0, 128, 128, 0, 0, 0},
      {"C444 XCOLORRANGE=LIMITED", 2, 8, 235, 128, 128, 255, 255, 255},
      {"C444p10", 2, 10, 64, 512, 512, 0, 0, 0},  // 10-bit black and white
      {"C444p10", 2, 10, 940, 512, 512, 255, 255, 255},
      {"C444p16 XCOLORRANGE=FULL", 2, 16, 65535, 32768, 32768, 255, 255, 255},
      {"C444p10", 2, 10, 1023, 512, 512, 255, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.params) + " H" + std::to_string(c.h) + " Y " + std::to_string(c.y));
    const std::vector<uint8_t> d = uniform(c.params, 2, c.h, c.bits, c.y, c.cb, c.cr);
    LoadResult r = decodeImage(d.data(), d.size());
    ASSERT_FALSE(r.err) << r.err.text();
    const uint8_t* px = r.image.row(c.h - 1) + 4;
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{c.r, c.g, c.b, 255}));
  }
}

// 4:2:0: each chroma sample covers its 2x2 luma samples (and the last
// column and row of an odd size).
TEST(Y4m, ChromaCoversItsLumaSamples) {
  std::string d = "YUV4MPEG2 W3 H3 C420jpeg\nFRAME\n";
  d += std::string(9, '\x7e');              // luma 126: grey 128 with neutral chroma
  d += std::string("\x80\x80\x80\x5a", 4);  // Cb: the last sample (covering (2, 2)) is 90
  d += std::string("\x80\x80\x80\xf0", 4);  // Cr: 240
  LoadResult r = decodeImage(reinterpret_cast<const uint8_t*>(d.data()), d.size());
  ASSERT_FALSE(r.err) << r.err.text();
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const uint8_t* px = r.image.row(y) + x * 4;
      if (x == 2 && y == 2)
        EXPECT_GT(px[0], 200);
      else
        EXPECT_EQ(px[0], 128);
    }
  }
}

// Streams that lie about themselves: each refused with its reason, none
// decoded past its data.
TEST(Y4m, RefusesStreamsThatLie) {
  const std::string frame444 = "FRAME\n" + std::string(3 * 4, '\x80');  // W2 H2 C444
  struct Case {
    std::string data;
    const char* error;
  };
  const Case cases[] = {
      {"YUV4MPEG2 W2 H2 C444", "header line not ended"},
      {"YUV4MPEG2 " + std::string(5000, 'X'), "header line not ended"},
      {"YUV4MPEG2 H2 C444\n" + frame444, "header without W and H"},
      {"YUV4MPEG2 W0 H2 C444\n" + frame444, "invalid width W0"},
      {"YUV4MPEG2 W-2 H2 C444\n" + frame444, "invalid width W-2"},
      {"YUV4MPEG2 W2 H2 C411\n" + frame444, "unsupported colour space C411"},
      {"YUV4MPEG2 W2 H2 C444alpha\n" + frame444, "unsupported colour space C444alpha"},
      {"YUV4MPEG2 W2 H2 C420jpegp10\n" + frame444, "unsupported colour space"},
      {"YUV4MPEG2 W2 H2 C444p17\n" + frame444, "unsupported colour space C444p17"},
      {"YUV4MPEG2 W2 H2 C444p8\n" + frame444, "unsupported colour space C444p8"},
      {"YUV4MPEG2 W2 H2 C444 Ix\n" + frame444, "invalid interlace flag Ix"},
      {"YUV4MPEG2 W2 H2 C444 F25\n" + frame444, "invalid frame rate F25"},
      {"YUV4MPEG2 W2 H2 C444\n", "no frame in file"},
      {"YUV4MPEG2 W2 H2 C444\nFRAMX\n" + std::string(12, 'a'), "missing FRAME line"},
      {"YUV4MPEG2 W2 H2 C444\nFRAME\n" + std::string(11, 'a'), "file ends inside frame 1"},
      // Refused before anything is allocated for it.
      {"YUV4MPEG2 W999999999 H999999999 C444\n" + frame444, "file ends inside frame 1"},
      // A FRAME line of another length makes the frames be walked, which finds the junk.
      {"YUV4MPEG2 W2 H2 C444\n" + frame444 + "FRAME Ip\n" + std::string(12, 'a') + "JUNK\n",
       "missing FRAME line at offset 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.substr(0, 60));
    LoadResult r = decodeImage(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
    ASSERT_TRUE(r.err);
    EXPECT_NE(r.err.text().find(c.error), std::string::npos) << r.err.text();
    EXPECT_EQ(r.err.text().rfind("y4m: ", 0), 0u) << r.err.text();
  }
}

// Frame numbers past the end are refused with the count; a cut last frame
// is not counted.
TEST(Y4m, CountsCompleteFramesOnly) {
  const std::string frame = "FRAME\n" + std::string(12, '\x80');
  const std::string d = "YUV4MPEG2 W2 H2 C444 F30000:1001\n" + frame + frame + frame.substr(0, 10);
  FrameQuery q;
  q.index = 1;
  LoadResult r = decodeFrame(reinterpret_cast<const uint8_t*>(d.data()), d.size(), q);
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(q.count, 2);
  EXPECT_EQ(q.delayMs, 33);
  q.index = 2;
  r = decodeFrame(reinterpret_cast<const uint8_t*>(d.data()), d.size(), q);
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err.text(), "y4m: no frame 3: the file holds 2");
}

}  // namespace
}  // namespace glimm
