// Headerless YUV, grey and RGB files: what their names say, the same
// pictures as the Y4M streams they were cut from, frame for frame, every
// layout taken apart into the same planes, and files that do not fit their
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imageio/load.h"
#include "imageio/raw.h"
#include "imageio/raw_name.h"
#include "main_support.h"

namespace glimm {
namespace {

using test::fixture;
using test::readFile;
using test::ScratchDir;

std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

std::vector<uint8_t> bytesOf(const Plane& p) {
  return std::vector<uint8_t>(p.data.data(), p.data.data() + p.data.size());
}

// ---- Names ----

TEST(RawName, ReadsWhatCodecToolsWrite) {
  struct Case {
    const char* name;
    int64_t w, h;
    RawPacking packing;
    int bits, shiftX, shiftY;
    bool mono, stated;
    int64_t rateNum = 0, rateDen = 1;
    bool fullRange = false, highBits = false;
  };
  using P = RawPacking;
  const Case cases[] = {
      {"clip_1920x1080_yuv420p10le.yuv", 1920, 1080, P::Planar, 10, 1, 1, false, true},
      {"/enc/OUT_1920X1080_YUV422P.YUV", 1920, 1080, P::Planar, 8, 1, 0, false, true},
      {"a-64x48-yuv444p16le.raw", 64, 48, P::Planar, 16, 0, 0, false, true},
      {"a_64x48_yuv420.yuv", 64, 48, P::Planar, 8, 1, 1, false, true},
      {"foo_2160p_i420.yuv", 3840, 2160, P::Planar, 8, 1, 1, false, true},
      {"a_64x48_nv12.yuv", 64, 48, P::NV12, 8, 1, 1, false, true},
      {"a_64x48.nv21", 64, 48, P::NV21, 8, 1, 1, false, true},
      {"x_720p.p010", 1280, 720, P::NV12, 10, 1, 1, false, true, 0, 1, false, true},
      {"a_720p_yuy2.raw", 1280, 720, P::YUYV, 8, 1, 0, false, true},
      {"a_1080p50_yuv420p.yuv", 1920, 1080, P::Planar, 8, 1, 1, false, true, 50, 1},
      {"a_720p59.94.yuv", 1280, 720, P::Planar, 8, 1, 1, false, false, 5994, 100},
      {"foreman_cif.yuv", 352, 288, P::Planar, 8, 1, 1, false, false},
      {"akiyo_qcif_30.yuv", 176, 144, P::Planar, 8, 1, 1, false, false, 30, 1},
      {"a 64x48 uyvy422.yuv", 64, 48, P::UYVY, 8, 1, 0, false, true},
      {"g_64x48_gray12le.raw", 64, 48, P::Planar, 12, 0, 0, true, true},
      {"g_64x48.gray", 64, 48, P::Planar, 8, 0, 0, true, true},
      {"x_64x48.rgb", 64, 48, P::RGB, 8, 0, 0, false, true},
      {"x_64x48_bgr24.raw", 64, 48, P::BGR, 8, 0, 0, false, true},
      {"j_320x240_yuvj420p.yuv", 320, 240, P::Planar, 8, 1, 1, false, true, 0, 1, true},
      // Chroma, depth and rate as separate tokens, as in test sequences' names.
      {"Kimono_1920x1080_24_10bit_420.yuv", 1920, 1080, P::Planar, 10, 1, 1, false, true, 24},
      {"Tango_3840x2160_60fps_10bit_422.yuv", 3840, 2160, P::Planar, 10, 1, 0, false, true, 60},
      {"c_1080p_29.97fps_yuv444p.yuv", 1920, 1080, P::Planar, 8, 0, 0, false, true, 2997, 100},
      {"c_1280x720_yuv420p_8bit_420.yuv", 1280, 720, P::Planar, 8, 1, 1, false, true},
      // Two bare numbers: neither is taken as the rate.
      {"clip_2_1920x1080_50_yuv420p.yuv", 1920, 1080, P::Planar, 8, 1, 1, false, true},
      {"clip.v2_1920x1080_50.yuv", 1920, 1080, P::Planar, 8, 1, 1, false, false, 50},
      // A size alone: 4:2:0 assumed, at the depth named.
      {"clip_1920x1080.yuv", 1920, 1080, P::Planar, 8, 1, 1, false, false},
      {"clip_1920x1080_10bit.yuv", 1920, 1080, P::Planar, 10, 1, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawLayout l;
    ASSERT_FALSE(parseRawName(c.name, l)) << parseRawName(c.name, l).text();
    EXPECT_EQ(l.width, c.w);
    EXPECT_EQ(l.height, c.h);
    EXPECT_EQ(l.packing, c.packing);
    EXPECT_EQ(l.bits, c.bits);
    EXPECT_EQ(l.shiftX, c.shiftX);
    EXPECT_EQ(l.shiftY, c.shiftY);
    EXPECT_EQ(l.mono, c.mono);
    EXPECT_EQ(l.formatStated, c.stated);
    EXPECT_EQ(l.rateNum, c.rateNum);
    EXPECT_EQ(l.rateDen, c.rateDen);
    EXPECT_EQ(l.fullRange, c.fullRange);
    EXPECT_EQ(l.highBits, c.highBits);
  }
}

TEST(RawName, SaysWhatANameLacksOrGetsWrong) {
  const std::string example = "clip_1920x1080_yuv420p10le.yuv";
  const std::pair<const char*, std::string> cases[] = {
      {"clip.yuv", "the name must give the size and format, as in " + example},
      {"/data/1920x1080/clip.yuv", "the name must give the size and format, as in " + example},
      {"clip_yuv420p.yuv", "the name must give the size, as in " + example},
      {"a_1920x1080_1280x720_yuv420p.yuv", "the name gives two sizes, 1920x1080 and 1280x720"},
      {"a_1920x1080_1080p.yuv", ""},  // the same size twice
      {"a_640x480_nv12_422.yuv", "the name's tokens nv12 and 422 disagree"},
      {"a_640x480_nv12_10bit.yuv", "the name's tokens nv12 and 10bit disagree"},
      {"a_640x480_yuv420p_yuv444p.yuv", "the name's tokens yuv420p and yuv444p disagree"},
      {"a_640x480.nv12.yuv422p", "the name's tokens nv12 and yuv422p disagree"},
      {"a_640x480_rgba.raw", "unsupported pixel format rgba"},
      {"a_640x480_yuv420p10be.yuv", "unsupported pixel format yuv420p10be"},
      {"a_640x480_yuvj420p10le.yuv", "unsupported pixel format yuvj420p10le"},
      {"a_640x480_nv16.yuv", "unsupported pixel format nv16"},
      {"a_640x480_yuv420p17le.yuv", "unsupported pixel format yuv420p17le"},
      {"a_0x480_yuv420p.yuv", "invalid size 0x480"},
      {"a_641x480_yuyv.yuv", "yuyv needs an even width, not 641"},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    RawLayout l;
    const Error e = parseRawName(name, l);
    EXPECT_EQ(e ? e.text() : "", want);
  }
}

// ---- Files ----

// Decodes frame `index` of the file at path.
LoadResult frameOf(const std::string& path, int64_t index, FrameQuery& q) {
  q = FrameQuery();
  q.index = index;
  return loadFrame(path, q);
}

// A Y4M stream's header and FRAME lines taken out: its planes back to back.
std::vector<uint8_t> stripY4m(const std::vector<uint8_t>& y4m, size_t payload) {
  std::vector<uint8_t> out;
  size_t at = text(y4m).find('\n') + 1;
  while (at < y4m.size()) {
    at = text(y4m).find('\n', at) + 1;  // the FRAME line
    out.insert(out.end(), y4m.begin() + static_cast<ptrdiff_t>(at), y4m.begin() + static_cast<ptrdiff_t>(at + payload));
    at += payload;
  }
  return out;
}

size_t payloadOf(const Image& img) {
  const Planes& p = img.planes;
  return p.y.data.size() + p.cb.data.size() + p.cr.data.size();
}

void expectSamePicture(const Image& raw, const Image& y4m, bool sameRange) {
  const Planes &a = raw.planes, &b = y4m.planes;
  EXPECT_EQ(a.bits, b.bits);
  EXPECT_EQ(a.chromaShiftX, b.chromaShiftX);
  EXPECT_EQ(a.chromaShiftY, b.chromaShiftY);
  EXPECT_EQ(a.monochrome, b.monochrome);
  EXPECT_EQ(a.matrix, b.matrix);
  EXPECT_EQ(bytesOf(a.y), bytesOf(b.y));
  EXPECT_EQ(bytesOf(a.cb), bytesOf(b.cb));
  EXPECT_EQ(bytesOf(a.cr), bytesOf(b.cr));
  EXPECT_EQ(raw.samples.format.channels, y4m.samples.format.channels);
  if (sameRange) {
    EXPECT_EQ(a.fullRange, b.fullRange);
    ASSERT_EQ(raw.pixels.size(), y4m.pixels.size());
    EXPECT_EQ(std::memcmp(raw.pixels.data(), y4m.pixels.data(), raw.pixels.size()), 0);
  }
}

// The Y4M fixtures with their headers stripped, named as codec tools name
// such files: the same planes, and the same raster where the name gives the
// range the header gives.
TEST(Raw, StrippedY4mFixturesAreTheSamePictures) {
  struct Case {
    const char* y4m;
    const char* raw;
    bool sameRange;
  };
  const Case cases[] = {
      {"codecs/known420.y4m", "known420_23x17_yuv420p.yuv", true},
      {"codecs/sub422_10.avif.y4m", "sub422_23x17_yuv422p10le.yuv", false},
      {"codecs/depth10_limited.avif.y4m", "depth10_23x17_25fps_yuv444p10le.yuv", true},
      {"codecs/yuv420.avif.y4m", "full444_23x17_yuvj444p.yuv", true},
      {"codecs/sub420.avif.y4m", "full420_23x17.yuvj420p.raw", true},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    FrameQuery qy;
    const LoadResult y4m = frameOf(fixture(c.y4m), 0, qy);
    ASSERT_FALSE(y4m.err) << y4m.err.text();
    test::writeBytes(dir / c.raw, text(stripY4m(readFile(fixture(c.y4m)), payloadOf(y4m.image))));
    FrameQuery q;
    const LoadResult raw = frameOf(dir / c.raw, 0, q);
    ASSERT_FALSE(raw.err) << raw.err.text();
    EXPECT_EQ(raw.format, "raw YUV");
    EXPECT_EQ(q.count, qy.count);
    EXPECT_TRUE(raw.image.meta.damage.empty()) << raw.image.meta.damage.text();
    expectSamePicture(raw.image, y4m.image, c.sameRange);
  }
}

// Planar frames of a w x h 4:2:0 or mono stream at `bits`, random.
struct Frames {
  int w, h, bits;
  bool mono;
  std::vector<std::vector<uint8_t>> y, cb, cr;  // per frame, as stored (little-endian above 8 bits)
};

Frames randomFrames(int w, int h, int bits, bool mono, int count, uint32_t seed, int shiftY = 1) {
  std::mt19937 rng(seed);
  Frames f{w, h, bits, mono, {}, {}, {}};
  const int bps = bits > 8 ? 2 : 1, cw = (w + 1) / 2, ch = shiftY ? (h + 1) / 2 : h;
  auto plane = [&](int n) {
    std::vector<uint8_t> b(static_cast<size_t>(n * bps));
    for (int i = 0; i < n; ++i) {
      const uint32_t v = rng() & ((1u << bits) - 1);
      b[static_cast<size_t>(i * bps)] = static_cast<uint8_t>(v);
      if (bps == 2) b[static_cast<size_t>(i * 2 + 1)] = static_cast<uint8_t>(v >> 8);
    }
    return b;
  };
  for (int k = 0; k < count; ++k) {
    f.y.push_back(plane(w * h));
    f.cb.push_back(mono ? std::vector<uint8_t>() : plane(cw * ch));
    f.cr.push_back(mono ? std::vector<uint8_t>() : plane(cw * ch));
  }
  return f;
}

std::string y4mOf(const Frames& f, const std::string& colour) {
  std::string s = "YUV4MPEG2 W" + std::to_string(f.w) + " H" + std::to_string(f.h) + " F25:1 C" + colour + "\n";
  for (size_t k = 0; k < f.y.size(); ++k) s += "FRAME\n" + text(f.y[k]) + text(f.cb[k]) + text(f.cr[k]);
  return s;
}

// The same frames in another layout, built here byte by byte.
std::string layout(const Frames& f, const std::string& kind) {
  std::string s;
  const int bps = f.bits > 8 ? 2 : 1;
  for (size_t k = 0; k < f.y.size(); ++k) {
    const std::vector<uint8_t>&y = f.y[k], &cb = f.cb[k], &cr = f.cr[k];
    if (kind == "planar") {
      s += text(y) + text(cb) + text(cr);
    } else if (kind == "nv12" || kind == "nv21" || kind == "p010") {
      // p010: each 10-bit sample shifted to the top of its 16 bits.
      auto put = [&](const std::vector<uint8_t>& p, size_t i) {
        uint32_t v = bps == 2 ? p[2 * i] | (p[2 * i + 1] << 8) : p[i];
        if (kind == "p010") v <<= 6;
        s += static_cast<char>(v & 0xff);
        if (bps == 2) s += static_cast<char>(v >> 8);
      };
      for (size_t i = 0; i < y.size() / bps; ++i) put(y, i);
      for (size_t i = 0; i < cb.size() / bps; ++i) {
        put(kind == "nv21" ? cr : cb, i);
        put(kind == "nv21" ? cb : cr, i);
      }
    } else {  // yuyv, uyvy: 4:2:2, 8-bit
      const size_t cw = static_cast<size_t>(f.w / 2);
      for (size_t r = 0; r < static_cast<size_t>(f.h); ++r)
        for (size_t i = 0; i < cw; ++i) {
          const char y0 = static_cast<char>(y[r * f.w + 2 * i]), y1 = static_cast<char>(y[r * f.w + 2 * i + 1]),
                     u = static_cast<char>(cb[r * cw + i]), v = static_cast<char>(cr[r * cw + i]);
          s += kind == "yuyv" ? std::string{y0, u, y1, v} : std::string{u, y0, v, y1};
        }
    }
  }
  return s;
}

// Every layout of the same frames: the planes and raster of the Y4M stream
// they came from, frame for frame, each frame read at its own offset.
TEST(Raw, EveryLayoutGivesTheY4msPlanesFrameForFrame) {
  struct Case {
    const char* name;
    const char* colour;  // the Y4M's C tag
    const char* kind;
    int w, h, bits;
    bool mono;
    int shiftY;
  };
  const Case cases[] = {
      {"a_7x5_yuv420p.yuv", "420jpeg", "planar", 7, 5, 8, false, 1},
      {"a_7x5_yuv420p10le.yuv", "420p10", "planar", 7, 5, 10, false, 1},
      {"a_7x5_nv12.yuv", "420jpeg", "nv12", 7, 5, 8, false, 1},
      {"a_7x5.nv21", "420jpeg", "nv21", 7, 5, 8, false, 1},
      {"a_8x6.p010", "420p10", "p010", 8, 6, 10, false, 1},
      {"a_8x5_yuyv.yuv", "422", "yuyv", 8, 5, 8, false, 0},
      {"a_8x5_uyvy.yuv", "422", "uyvy", 8, 5, 8, false, 0},
      {"a_7x5_gray.raw", "mono", "planar", 7, 5, 8, true, 0},
      {"a_7x5_gray16le.raw", "mono16", "planar", 7, 5, 16, true, 0},
      {"a_7x5_yuv422p12le.yuv", "422p12", "planar", 7, 5, 12, false, 0},
  };
  ScratchDir dir;
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frames f = randomFrames(c.w, c.h, c.bits, c.mono, 3, seed++, c.shiftY);
    test::writeBytes(dir / "same.y4m", y4mOf(f, c.colour));
    test::writeBytes(dir / c.name, layout(f, c.kind));
    for (int64_t k : {2, 0, 1}) {
      SCOPED_TRACE("frame " + std::to_string(k + 1));
      FrameQuery qy, q;
      const LoadResult y4m = frameOf(dir / "same.y4m", k, qy);
      const LoadResult raw = frameOf(dir / c.name, k, q);
      ASSERT_FALSE(y4m.err) << y4m.err.text();
      ASSERT_FALSE(raw.err) << raw.err.text();
      EXPECT_EQ(q.count, 3);
      expectSamePicture(raw.image, y4m.image, true);
    }
  }
}

TEST(Raw, RgbFilesAreTheirBytes) {
  ScratchDir dir;
  std::string rgb;
  for (int i = 0; i < 2 * 3 * 2 * 3; ++i) rgb += static_cast<char>(i * 7);  // 2 frames of 3x2
  test::writeBytes(dir / "a_3x2.rgb", rgb);
  test::writeBytes(dir / "a_3x2_bgr24.raw", rgb);
  for (const char* name : {"a_3x2.rgb", "a_3x2_bgr24.raw"}) {
    SCOPED_TRACE(name);
    const bool bgr = std::string(name).find("bgr") != std::string::npos;
    FrameQuery q;
    const LoadResult r = frameOf(dir / name, 1, q);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(q.count, 2);
    EXPECT_FALSE(r.image.planes.present());
    for (int px = 0; px < 6; ++px) {
      const uint8_t* got = r.image.pixels.data() + px * 4;
      const auto* want = reinterpret_cast<const uint8_t*>(rgb.data()) + 18 + px * 3;
      EXPECT_EQ(got[0], want[bgr ? 2 : 0]);
      EXPECT_EQ(got[1], want[1]);
      EXPECT_EQ(got[2], want[bgr ? 0 : 2]);
      EXPECT_EQ(got[3], 255);
    }
  }
}

// Bytes after the last whole frame are never a frame and are said; a name
// that lies about the size opens with the whole frames its size gives.
TEST(Raw, LeftoverBytesAreSaidNeverShown) {
  ScratchDir dir;
  std::string data;
  for (int i = 0; i < 2 * 72 + 10; ++i) data += static_cast<char>(i);
  test::writeBytes(dir / "a_8x6_yuv420p.yuv", data);   // two 72-byte frames and 10 bytes
  test::writeBytes(dir / "a_10x4_yuv420p.yuv", data);  // 60-byte frames: 2 and 34 bytes
  test::writeBytes(dir / "a_8x6.yuv", data);           // no format: nothing assumed
  struct Case {
    const char* name;
    int64_t count;
    size_t frame;
    std::string said;
  };
  const Case cases[] = {
      {"a_8x6_yuv420p.yuv", 2, 72, "10 bytes left over after 2 whole frames of 72 bytes"},
      {"a_10x4_yuv420p.yuv", 2, 60, "34 bytes left over after 2 whole frames of 60 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameQuery q;
    LoadResult r = frameOf(dir / c.name, 1, q);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(q.count, c.count);
    EXPECT_EQ(r.image.meta.damage.text(), c.said);
    // The last whole frame is the bytes at its offset.
    EXPECT_EQ(bytesOf(r.image.planes.y)[0], static_cast<uint8_t>(data[c.frame]));
    r = frameOf(dir / c.name, c.count, q);
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err.text(), "unsupported or corrupt image: raw YUV: no frame " + std::to_string(c.count + 1) +
                                ": the file holds " + std::to_string(c.count));
  }
  FrameQuery q;
  const LoadResult r = frameOf(dir / "a_8x6.yuv", 0, q);
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err.text(),
            "unsupported or corrupt image: raw YUV: the name must give the format, as in "
            "clip_1920x1080_yuv420p10le.yuv: 154 bytes are not a whole number of 8x6 4:2:0 8-bit frames");
}

// Files that cannot be what their names say, each with its reason.
TEST(Raw, RefusesWhatItCannotShow) {
  ScratchDir dir;
  test::writeBytes(dir / "empty_64x48_yuv420p.yuv", "");
  test::writeBytes(dir / "short_64x48_yuv420p.yuv", std::string(100, 'a'));
  test::writeBytes(dir / "clip.yuv", std::string(100, 'a'));
  test::writeBytes(dir / "clip_64x48_yuv420p.bin", std::string(4608, 'a'));
  const std::pair<const char*, std::string> cases[] = {
      {"empty_64x48_yuv420p.yuv", "raw YUV: empty file"},
      {"short_64x48_yuv420p.yuv",
       "raw YUV: file shorter than one frame: 100 bytes, a 64x48 4:2:0 8-bit frame takes 4608"},
      {"clip.yuv", "raw YUV: the name must give the size and format, as in clip_1920x1080_yuv420p10le.yuv"},
      {"clip_64x48_yuv420p.bin", "image: unknown format"},  // not a headerless file's extension
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    const LoadResult r = loadImage(dir / name);
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err.text(), "unsupported or corrupt image: " + want);
  }
}

// A file's bytes made up on demand at any offset, of any length; reads
// counted.
class MadeUpFile : public Reader {
 public:
  explicit MadeUpFile(uint64_t size) : size_(size) {}
  static uint8_t byteAt(uint64_t at) { return static_cast<uint8_t>((at * 2654435761u) >> 13); }
  size_t read(void* dst, size_t n) override {
    ++reads;
    const auto k = static_cast<size_t>(std::min<uint64_t>(n, size_ - pos_));
    for (size_t i = 0; i < k; ++i) static_cast<uint8_t*>(dst)[i] = byteAt(pos_ + i);
    pos_ += k;
    read_ += k;
    return k;
  }
  bool seek(uint64_t offset) override {
    if (offset > size_) return false;
    pos_ = offset;
    return true;
  }
  uint64_t tell() const override { return pos_; }
  uint64_t size() const override { return size_; }
  int reads = 0;
  uint64_t read_ = 0;

 private:
  uint64_t size_, pos_ = 0;
};

// A name claiming a picture past the memory budget is refused before
// anything is read or allocated; a file of 10 GB opens at once and any frame
// costs its own bytes.
TEST(Raw, CostsOneFrameWhateverTheFileOrTheName) {
  setImageMemoryLimit(uint64_t{1} << 30);
  {
    MadeUpFile huge(uint64_t{10} << 30);
    Image out;
    FrameQuery q;
    DecodeProgress none(nullptr);
    const Error e = RawDecoder("huge_100000x100000_yuv420p.yuv").decodeFrame(huge, out, q, none);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e.isResource());
    EXPECT_EQ(e.text().rfind("image too large: 100000x100000 pixels need ", 0), 0u) << e.text();
    EXPECT_EQ(huge.reads, 0);
  }
  MadeUpFile tenGiB(uint64_t{10} << 30);
  const RawDecoder d("big_1920x1080_yuv420p.yuv");
  const uint64_t frame = 1920 * 1080 * 3 / 2;
  const int64_t count = static_cast<int64_t>((uint64_t{10} << 30) / frame);  // 3452
  for (int64_t k : {int64_t{0}, count / 2, count - 1}) {
    SCOPED_TRACE(k);
    Image out;
    FrameQuery q;
    q.index = k;
    DecodeProgress none(nullptr);
    const uint64_t before = tenGiB.read_;
    ASSERT_FALSE(d.decodeFrame(tenGiB, out, q, none));
    EXPECT_EQ(q.count, count);
    EXPECT_EQ(tenGiB.read_ - before, frame);
    const uint64_t at = static_cast<uint64_t>(k) * frame;
    EXPECT_EQ(out.planes.y.data.data()[0], MadeUpFile::byteAt(at));
    EXPECT_EQ(out.planes.cr.data.data()[960 * 540 - 1], MadeUpFile::byteAt(at + frame - 1));
    EXPECT_EQ(out.meta.damage.text(), std::to_string((uint64_t{10} << 30) % frame) + " bytes left over after " +
                                          std::to_string(count) + " whole frames of 3110400 bytes");
  }
  setImageMemoryLimit(0);
}

// No file that opens by its bytes changes: a PNG named as a headerless file
// is a PNG; bytes that only look like a signature (a frame starting "BM")
// are read as the name says when that format fails.
TEST(Raw, SignaturesComeFirst) {
  ScratchDir dir;
  test::writePng(dir / "image_8x6_yuv420p.yuv", 8, 6);
  std::string frame = "BM" + std::string(70, '\x80');
  test::writeBytes(dir / "bm_8x6_yuv420p.yuv", frame);
  LoadResult r = loadImage(dir / "image_8x6_yuv420p.yuv");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.format, "png");
  r = loadImage(dir / "bm_8x6_yuv420p.yuv");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.format, "raw YUV");
  EXPECT_EQ(r.image.planes.y.data.data()[0], 'B');
}

}  // namespace
}  // namespace glimm
