// OpenEXR files written here with the OpenEXR library, decoded by glimm and
// compared sample by sample with what OpenEXR's own reader reads from them.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfTiledOutputFile.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <half.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "color/exposure.h"
#include "fixtures.h"
#include "imageio/exr_header.h"
#include "imageio/exr_slice.h"
#include "imageio/load.h"
#include "viewer/frame_plan.h"
#include "viewer/inspector.h"
#include "viewer/sample_text.h"
#include "viewer_fixtures.h"

namespace glimm {
namespace {

using test::ScopedMemoryLimit;

struct Channel {
  const char* name;
  Imf::PixelType type;
};

// "R:h G:h B:h A:f": channel names and types (half, float, uint).
std::vector<Channel> parseChannels(const std::string& list) {
  static std::vector<std::string> names;  // keeps the names' text alive
  std::vector<Channel> out;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find(' ', pos);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(pos, end - pos);
    const size_t colon = item.find(':');
    names.push_back(item.substr(0, colon));
    const char t = item[colon + 1];
    out.push_back({nullptr, t == 'h' ? Imf::HALF : t == 'u' ? Imf::UINT : Imf::FLOAT});
    pos = end + 1;
  }
  for (size_t i = 0; i < out.size(); ++i) out[i].name = names[names.size() - out.size() + i].c_str();
  return out;
}

struct ExrFile {
  const char* channels;
  Imath::Box2i data, display;
  bool tiled = false;
  Imf::LevelMode levels = Imf::ONE_LEVEL;
  Imf::Compression compression = Imf::ZIP_COMPRESSION;
  bool twoParts = false;  // a second part follows, which is not shown
};

Imath::Box2i box(int x0, int y0, int x1, int y1) { return Imath::Box2i(Imath::V2i(x0, y0), Imath::V2i(x1, y1)); }

// Values across the range, specials included; alpha channels get values
// around [0, 1].
float value(int c, int x, int y, bool alpha) {
  static const float kValues[] = {0.0f,  1e-6f, 0.18f, 0.5f, 1.0f,     2.5f,  -0.25f, 65504.0f, 0.01f,
                                  0.75f, 6e-5f, 0.3f,  7.0f, INFINITY, -0.0f, NAN,    0.0031f,  100.0f};
  const int i = x * 7 + y * 13 + c * 5;
  if (alpha) return static_cast<float>((i % 23) - 3) / 17.0f;
  return kValues[i % 18] * (1 + static_cast<float>(i % 5) / 8);
}

uint32_t uintValue(int c, int x, int y) { return static_cast<uint32_t>(x * 2654435761u + y * 40503u + c * 977u); }

// Planes of one channel over the data window, in the channel's type.
struct Plane {
  std::vector<uint8_t> bytes;
  size_t size;
};

// A frame buffer over `data` of the channels, filled with their values
// (value() and uintValue() of the channel's place in the list) in planes.
Imf::FrameBuffer frameBufferOf(const std::vector<Channel>& channels, const Imath::Box2i& data,
                               std::vector<Plane>& planes) {
  const int w = data.max.x - data.min.x + 1, ht = data.max.y - data.min.y + 1;
  Imf::FrameBuffer fb;
  for (const Channel& ch : channels)
    planes.push_back({std::vector<uint8_t>(static_cast<size_t>(w * ht) * (ch.type == Imf::HALF ? 2 : 4)),
                      size_t{ch.type == Imf::HALF ? 2u : 4u}});
  for (size_t c = 0; c < channels.size(); ++c) {
    const Channel& ch = channels[c];
    Plane& p = planes[planes.size() - channels.size() + c];
    const bool alpha = std::strcmp(ch.name, "A") == 0;
    for (int y = 0; y < ht; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* d = p.bytes.data() + static_cast<size_t>(y * w + x) * p.size;
        const int cx = x + data.min.x, cy = y + data.min.y, ci = static_cast<int>(c);
        if (ch.type == Imf::UINT) {
          const uint32_t v = uintValue(ci, cx, cy);
          std::memcpy(d, &v, 4);
        } else if (ch.type == Imf::HALF) {
          const half v(value(ci, cx, cy, alpha));
          const uint16_t bits = v.bits();
          std::memcpy(d, &bits, 2);
        } else {
          const float v = value(ci, cx, cy, alpha);
          std::memcpy(d, &v, 4);
        }
      }
    fb.insert(ch.name, Imf::Slice::Make(ch.type, p.bytes.data(), data, p.size, p.size * static_cast<size_t>(w)));
  }
  return fb;
}

std::string write(const std::string& path, const ExrFile& f) {
  const std::vector<Channel> channels = parseChannels(f.channels);
  Imf::Header h(f.display, f.data);
  h.compression() = f.compression;
  for (const Channel& c : channels) h.channels().insert(c.name, Imf::Channel(c.type));
  if (f.tiled) h.setTileDescription(Imf::TileDescription(8, 8, f.levels));
  const int w = f.data.max.x - f.data.min.x + 1, ht = f.data.max.y - f.data.min.y + 1;
  std::vector<Plane> planes;
  const Imf::FrameBuffer fb = frameBufferOf(channels, f.data, planes);
  if (f.twoParts) {
    Imf::Header second(f.display, f.data);
    second.channels().insert("Z", Imf::Channel(Imf::FLOAT));
    h.setName("first"), second.setName("second");
    h.setType(f.tiled ? Imf::TILEDIMAGE : Imf::SCANLINEIMAGE), second.setType(Imf::SCANLINEIMAGE);
    Imf::MultiPartOutputFile out(path.c_str(), std::vector<Imf::Header>{h, second}.data(), 2);
    Imf::OutputPart part(out, 0);
    part.setFrameBuffer(fb);
    part.writePixels(ht);
    std::vector<float> z(static_cast<size_t>(w * ht), 5.0f);
    Imf::FrameBuffer zb;
    zb.insert("Z", Imf::Slice::Make(Imf::FLOAT, z.data(), f.data, 4, 4 * static_cast<size_t>(w)));
    Imf::OutputPart part2(out, 1);
    part2.setFrameBuffer(zb);
    part2.writePixels(ht);
  } else if (f.tiled) {
    Imf::TiledOutputFile out(path.c_str(), h);
    out.setFrameBuffer(fb);
    // Level 0 only matters here; the others get the same frame buffer's
    // corner, which is enough to make a valid file.
    for (int l = 0; l < out.numLevels(); ++l) out.writeTiles(0, out.numXTiles(l) - 1, 0, out.numYTiles(l) - 1, l);
  } else {
    Imf::OutputFile out(path.c_str(), h);
    out.setFrameBuffer(fb);
    out.writePixels(ht);
  }
  return path;
}

// What OpenEXR reads from the file: `names` over the data window, as `type`,
// interleaved; channels the file lacks read as `fill`.
std::vector<uint8_t> referenceRead(const std::string& path, const std::vector<const char*>& names, Imf::PixelType type,
                                   double fill) {
  Imf::InputFile in(path.c_str());
  const Imath::Box2i dw = in.header().dataWindow();
  const size_t w = static_cast<size_t>(dw.max.x - dw.min.x + 1), h = static_cast<size_t>(dw.max.y - dw.min.y + 1);
  const size_t size = type == Imf::HALF ? 2 : 4, px = size * names.size();
  std::vector<uint8_t> out(w * h * px);
  Imf::FrameBuffer fb;
  for (size_t c = 0; c < names.size(); ++c)
    fb.insert(names[c], Imf::Slice::Make(type, out.data() + c * size, dw, px, px * w, 1, 1, fill));
  in.setFrameBuffer(fb);
  in.readPixels(dw.min.y, dw.max.y);
  return out;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/glimm_exr_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

uint8_t alphaByte(float a) {
  if (!(a > 0)) a = 0;
  if (a > 1) a = 1;
  return static_cast<uint8_t>(std::floor(static_cast<double>(a) * 255 + 0.5));
}

float sampleAsFloat(const uint8_t* p, SampleType t) {
  if (t == SampleType::F16) {
    uint16_t h;
    std::memcpy(&h, p, 2);
    return halfToFloat(h);
  }
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

TEST(Exr, MatchesOpenExrsOwnReader) {
  using Imf::FLOAT;
  using Imf::HALF;
  using Imf::UINT;
  const Imath::Box2i win = box(0, 0, 12, 9);
  struct Case {
    const char* name;
    ExrFile file;
    uint8_t channels;
    SampleType type;
    const char* shown;  // the channels the samples hold, in order
  };
  const std::vector<Case> cases = {
      {"rgba half zip", {"R:h G:h B:h A:h", win, win}, 4, SampleType::F16, "R G B A"},
      {"rgb float piz",
       {"B:f G:f R:f", win, win, false, Imf::ONE_LEVEL, Imf::PIZ_COMPRESSION},
       3,
       SampleType::F32,
       "R G B"},
      {"y half uncompressed", {"Y:h", win, win, false, Imf::ONE_LEVEL, Imf::NO_COMPRESSION}, 1, SampleType::F16, "Y"},
      {"ya float rle", {"Y:f A:f", win, win, false, Imf::ONE_LEVEL, Imf::RLE_COMPRESSION}, 2, SampleType::F32, "Y A"},
      {"rgb uint", {"R:u G:u B:u", win, win}, 3, SampleType::U32, "R G B"},
      {"mixed half and float: float", {"R:h G:h B:h A:f", win, win}, 4, SampleType::F32, "R G B A"},
      {"other channels left out", {"R:h G:h B:h Z:f N.x:h", win, win}, 3, SampleType::F16, "R G B"},
      {"tiled rgba half",
       {"R:h G:h B:h A:h", box(0, 0, 20, 17), box(0, 0, 20, 17), true},
       4,
       SampleType::F16,
       "R G B A"},
      {"tiled mipmapped float y",
       {"Y:f", box(0, 0, 20, 17), box(0, 0, 20, 17), true, Imf::MIPMAP_LEVELS},
       1,
       SampleType::F32,
       "Y"},
      {"tiled b44 offset windows",
       {"R:h G:h B:h", box(-5, 3, 20, 17), box(-5, 3, 20, 17), true, Imf::ONE_LEVEL, Imf::B44_COMPRESSION},
       3,
       SampleType::F16,
       "R G B"},
      {"first of two parts",
       {"R:h G:h B:h", win, win, false, Imf::ONE_LEVEL, Imf::ZIPS_COMPRESSION, true},
       3,
       SampleType::F16,
       "R G B"},
      {"dwaa, 32 lines a chunk, many chunks",
       {"R:f G:f B:f", box(0, 0, 40, 70), box(0, 0, 40, 70), false, Imf::ONE_LEVEL, Imf::DWAA_COMPRESSION},
       3,
       SampleType::F32,
       "R G B"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(dir.file("f.exr"), c.file);
    LoadResult r = loadImage(path);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.format, "exr");
    const SampleFormat& f = r.image.samples.format;
    ASSERT_EQ(f.channels, c.channels);
    ASSERT_EQ(f.type, c.type);
    EXPECT_EQ(f.bits, c.type == SampleType::F16 ? 16 : 32);
    const Imath::Box2i& d = c.file.display;
    ASSERT_EQ(r.image.width, d.max.x - d.min.x + 1);
    ASSERT_EQ(r.image.height, d.max.y - d.min.y + 1);
    const Imf::PixelType type = c.type == SampleType::F16 ? HALF : c.type == SampleType::U32 ? UINT : FLOAT;
    std::vector<const char*> shown;
    for (const char* k = c.shown; *k; ++k)
      if (*k != ' ')
        shown.push_back(k[0] == 'R' ? "R" : k[0] == 'G' ? "G" : k[0] == 'B' ? "B" : k[0] == 'A' ? "A" : "Y");
    const std::vector<uint8_t> want = referenceRead(path, shown, type, 0);
    ASSERT_EQ(want.size(), r.image.samples.data.size());
    const size_t bps = f.bytesPerSample();
    for (size_t i = 0; i < want.size(); i += bps)
      ASSERT_EQ(std::memcmp(&want[i], r.image.samples.data.data() + i, bps), 0) << "sample " << i / bps;
    // The raster: floats exposed, alpha clamped, uints by their high byte.
    const int ch = f.channels;
    for (int64_t p = 0; p < r.image.width * r.image.height; ++p) {
      const uint8_t* s = r.image.samples.data.data() + static_cast<size_t>(p) * ch * bps;
      const uint8_t* px = r.image.pixels.data() + 4 * p;
      for (int k = 0; k < 4; ++k) {
        const bool alpha = k == 3;
        if (alpha && ch % 2 == 1) {
          ASSERT_EQ(px[3], 255);
          continue;
        }
        const uint8_t* v = s + (alpha ? ch - 1 : ch <= 2 ? 0 : k) * bps;
        uint8_t expect;
        if (c.type == SampleType::U32) {
          uint32_t u;
          std::memcpy(&u, v, 4);
          expect = static_cast<uint8_t>(u >> 24);
        } else {
          const float fv = sampleAsFloat(v, c.type);
          expect = alpha ? alphaByte(fv) : exposedByte(fv, 0);
        }
        ASSERT_EQ(px[k], expect) << "pixel " << p << " channel " << k;
      }
    }
  }
}

// The image is the display window: data outside it cut, pixels it has no
// data for transparent black in the raster and zero in the samples, which
// hold the file's own channels (no alpha is made up for a file without
// one); its group says where it has data.
TEST(Exr, DisplayWindowAgainstDataWindow) {
  using Imf::HALF;
  struct Case {
    const char* name;
    Imath::Box2i data, display;
    bool alpha;
  };
  const Case cases[] = {
      {"data inside display, no alpha", box(3, 2, 10, 7), box(0, 0, 15, 11), false},
      {"data inside display, alpha", box(3, 2, 10, 7), box(0, 0, 15, 11), true},
      {"overscan: data beyond display", box(-4, -3, 20, 14), box(0, 0, 15, 11), false},
      {"overlapping corners", box(-4, 5, 8, 20), box(0, 0, 15, 11), false},
      {"disjoint", box(30, 30, 35, 35), box(0, 0, 15, 11), false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExrFile f{c.alpha ? "R:h G:h B:h A:h" : "R:h G:h B:h", c.data, c.display};
    for (bool tiled : {false, true}) {
      f.tiled = tiled;
      const std::string path = write(dir.file("w.exr"), f);
      LoadResult r = loadImage(path);
      ASSERT_FALSE(r.err) << r.err.text();
      const int64_t w = c.display.max.x - c.display.min.x + 1, h = c.display.max.y - c.display.min.y + 1;
      ASSERT_EQ(r.image.width, w);
      ASSERT_EQ(r.image.height, h);
      const bool covered = c.data.min.x <= c.display.min.x && c.data.min.y <= c.display.min.y &&
                           c.data.max.x >= c.display.max.x && c.data.max.y >= c.display.max.y;
      ASSERT_EQ(r.image.samples.format.channels, c.alpha ? 4 : 3);
      ASSERT_EQ(r.image.groups.size(), 1u);
      const ChannelGroup& g = r.image.groups[0];
      EXPECT_EQ(g.label, c.alpha ? "RGBA" : "RGB");
      if (covered) {
        EXPECT_EQ(std::vector<int64_t>({g.x, g.y, g.width, g.height}), std::vector<int64_t>({0, 0, w, h}));
      }
      const int ch = r.image.samples.format.channels;
      const std::vector<uint8_t> want = referenceRead(
          path, c.alpha ? std::vector<const char*>{"R", "G", "B", "A"} : std::vector<const char*>{"R", "G", "B"}, HALF,
          0);
      const int64_t dw = c.data.max.x - c.data.min.x + 1;
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
          const int64_t fx = x + c.display.min.x, fy = y + c.display.min.y;
          const bool inData = fx >= c.data.min.x && fx <= c.data.max.x && fy >= c.data.min.y && fy <= c.data.max.y;
          ASSERT_EQ(g.hasData(x, y), inData) << "pixel " << x << "," << y;
          const uint8_t* got = r.image.samples.data.data() + static_cast<size_t>((y * w + x) * ch) * 2;
          uint8_t expect[8] = {};  // zero everywhere outside the data
          if (inData)
            std::memcpy(expect, &want[static_cast<size_t>(((fy - c.data.min.y) * dw + fx - c.data.min.x) * ch * 2)],
                        static_cast<size_t>(ch) * 2);
          ASSERT_EQ(std::memcmp(got, expect, static_cast<size_t>(ch) * 2), 0) << "pixel " << x << "," << y;
          if (!inData) {
            const uint8_t* px = r.image.pixels.data() + 4 * (y * w + x);
            ASSERT_EQ(px[0] | px[1] | px[2] | px[3], 0) << "pixel " << x << "," << y;
          }
        }
    }
  }
}

struct PartSpec {
  const char* name;
  const char* channels;
  Imath::Box2i data, display;
};

// A file of these parts (one: a single-part file), ZIP, its values as
// frameBufferOf gives them.
std::string writeParts(const std::string& path, const std::vector<PartSpec>& specs) {
  std::vector<Imf::Header> headers;
  for (const PartSpec& p : specs) {
    Imf::Header h(p.display, p.data);
    for (const Channel& c : parseChannels(p.channels)) h.channels().insert(c.name, Imf::Channel(c.type));
    if (specs.size() > 1) h.setName(p.name), h.setType(Imf::SCANLINEIMAGE);
    headers.push_back(h);
  }
  std::vector<Plane> planes;
  if (specs.size() == 1) {
    Imf::OutputFile out(path.c_str(), headers[0]);
    out.setFrameBuffer(frameBufferOf(parseChannels(specs[0].channels), specs[0].data, planes));
    out.writePixels(specs[0].data.max.y - specs[0].data.min.y + 1);
    return path;
  }
  Imf::MultiPartOutputFile out(path.c_str(), headers.data(), static_cast<int>(headers.size()));
  for (size_t i = 0; i < specs.size(); ++i) {
    Imf::OutputPart part(out, static_cast<int>(i));
    part.setFrameBuffer(frameBufferOf(parseChannels(specs[i].channels), specs[i].data, planes));
    part.writePixels(specs[i].data.max.y - specs[i].data.min.y + 1);
  }
  return path;
}

// The stored sample of channel `index` (of its part's list, as sorted in
// the file) of type t at file pixel (x, y), as frameBufferOf wrote it.
std::vector<uint8_t> written(Imf::PixelType t, int index, int x, int y, bool alpha) {
  std::vector<uint8_t> b(t == Imf::HALF ? 2 : 4);
  if (t == Imf::UINT) {
    const uint32_t v = uintValue(index, x, y);
    std::memcpy(b.data(), &v, 4);
  } else if (t == Imf::HALF) {
    const uint16_t bits = half(value(index, x, y, alpha)).bits();
    std::memcpy(b.data(), &bits, 2);
  } else {
    const float v = value(index, x, y, alpha);
    std::memcpy(b.data(), &v, 4);
  }
  return b;
}

// Every channel of every part is read, in groups: the default layer, the
// layers by prefix, single channels; a later part's named after it, each
// where its part has data (parts share the display window; their data
// windows differ). Each plane holds what the file stores.
TEST(Exr, ChannelGroupsOfEveryPart) {
  struct Group {
    const char* name;
    const char* label;
    uint8_t samples;
    SampleType type;
    int64_t x, y, w, h;
    size_t part = 0;
  };
  struct Case {
    const char* name;
    std::vector<PartSpec> parts;
    std::vector<Group> groups;
  };
  const Imath::Box2i win = box(0, 0, 12, 9);
  const SampleType H = SampleType::F16, F = SampleType::F32;
  const std::vector<Case> cases = {
      {"layered",
       {{"",
         "R:h G:h B:h A:h Z:f diffuse.R:h diffuse.G:h diffuse.B:h N.x:f N.y:f N.z:f vel.u:h vel.v:h "
         "big.a:h big.b:h big.c:h big.d:u big.e:h",
         win, win}},
       {{"RGBA", "RGBA", 4, H, 0, 0, 13, 10},
        {"N", "N.xyz", 3, F, 0, 0, 13, 10},
        {"diffuse", "diffuse.RGB", 3, H, 0, 0, 13, 10},
        {"vel", "vel.uv", 3, H, 0, 0, 13, 10},
        {"Z", "Z", 1, F, 0, 0, 13, 10},
        {"big.a", "big.a", 1, H, 0, 0, 13, 10},
        {"big.b", "big.b", 1, H, 0, 0, 13, 10},
        {"big.c", "big.c", 1, H, 0, 0, 13, 10},
        {"big.d", "big.d", 1, SampleType::U32, 0, 0, 13, 10},
        {"big.e", "big.e", 1, H, 0, 0, 13, 10}}},
      {"depth only", {{"", "Z:f", win, win}}, {{"Z", "Z", 1, F, 0, 0, 13, 10}}},
      {"red and green", {{"", "R:h G:h", win, win}}, {{"RG", "RG", 3, H, 0, 0, 13, 10}}},
      {"a layer with its own colour and more",
       {{"", "Y:h specular.R:f specular.G:h specular.B:h specular.n:h", win, win}},
       {{"Y", "Y", 1, H, 0, 0, 13, 10},
        {"specular", "specular.RGB", 3, F, 0, 0, 13, 10},
        {"specular.n", "specular.n", 1, H, 0, 0, 13, 10}}},
      {"parts of different sizes",
       {{"beauty", "R:h G:h B:h", win, win},
        {"depth", "Z:f", box(4, 2, 20, 5), win},
        {"aov", "diffuse.R:h diffuse.G:h diffuse.B:h", box(-3, -3, 2, 2), win},
        {"away", "Z:h", box(50, 50, 52, 52), win}},
       {{"RGB", "RGB", 3, H, 0, 0, 13, 10},
        {"depth.Z", "Z", 1, F, 4, 2, 9, 4, 1},
        {"aov.diffuse", "diffuse.RGB", 3, H, 0, 0, 3, 3, 2},
        {"away.Z", "Z", 1, H, 0, 0, 0, 0, 3}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeParts(dir.file("g.exr"), c.parts);
    LoadResult r = loadImage(path);
    ASSERT_FALSE(r.err) << r.err.text();
    const Image& img = r.image;
    ASSERT_EQ(img.groups.size(), c.groups.size());
    for (size_t i = 0; i < c.groups.size(); ++i) {
      const ChannelGroup& g = img.groups[i];
      const Group& want = c.groups[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(g.name, want.name);
      EXPECT_EQ(g.label, want.label);
      EXPECT_EQ(g.format.channels, want.samples);
      EXPECT_EQ(g.format.type, want.type);
      EXPECT_EQ(std::vector<int64_t>({g.x, g.y, g.width, g.height}),
                std::vector<int64_t>({want.x, want.y, want.w, want.h}));
      // The planes (the first group: the samples) hold the stored values.
      const std::vector<Channel> chans = parseChannels(c.parts[want.part].channels);
      const Imath::V2i origin = c.parts[0].display.min;
      ASSERT_EQ(g.planes.size(), i == 0 ? 0 : g.channels.size());
      for (size_t k = 0; k < g.channels.size(); ++k) {
        // frameBufferOf numbers the channels as the list names them.
        int index = -1;
        for (size_t q = 0; q < chans.size(); ++q)
          if (g.channels[k] == chans[q].name) index = static_cast<int>(q);
        ASSERT_GE(index, 0) << g.channels[k];
        const Imf::PixelType t = chans[static_cast<size_t>(index)].type;
        for (int64_t y = g.y; y < g.y + g.height; ++y)
          for (int64_t x = g.x; x < g.x + g.width; ++x) {
            const std::vector<uint8_t> want8 =
                written(t, index, static_cast<int>(x) + origin.x, static_cast<int>(y) + origin.y, g.channels[k] == "A");
            const uint8_t* got;
            if (i == 0) {
              const size_t bps = img.samples.format.bytesPerSample();
              got = img.samples.data.data() +
                    (static_cast<size_t>(y * img.width + x) * img.samples.format.channels + g.slots[k]) * bps;
              if (bps != want8.size()) continue;  // converted; MatchesOpenExrsOwnReader checks these
            } else {
              got = g.planes[k].data() + static_cast<size_t>((y - g.y) * g.width + (x - g.x)) * want8.size();
            }
            ASSERT_EQ(std::memcmp(got, want8.data(), want8.size()), 0) << g.channels[k] << " " << x << "," << y;
          }
      }
    }
  }
}

// The readout of each group L steps to: the group's channels by name and
// their stored values, "no data" outside the data window, and the group
// named among the file's; after the last, the first again.
TEST(Exr, ReadoutOfEachGroup) {
  TempDir dir;
  const std::string path =
      writeParts(dir.file("l.exr"),
                 {{"", "R:h G:h B:h Z:f N.x:f N.y:f N.z:f vel.u:h vel.v:h", box(2, 1, 12, 9), box(0, 0, 14, 10)}});
  LoadResult r = loadImage(path);
  ASSERT_FALSE(r.err) << r.err.text();
  Glimmer g(makePicture(std::move(r.image), {"exr"}));
  test::setOption(g, &ViewOptions::inspector, true);
  g.mouseInImg = true;
  auto line = [&](int64_t x, int64_t y) {
    g.mouseImgX = x, g.mouseImgY = y;
    const std::optional<InspectorLine> l = inspectorLine(g);
    return l ? l->values : "none";
  };
  // File pixel (5, 4) is image pixel (5, 4); channel k of the list.
  auto h = [](int k) { return halfText(half(value(k, 5, 4, false)).bits()); };
  auto f = [](int k) { return floatText(value(k, 5, 4, false)); };
  struct Step {
    std::string values, group;
  };
  const Step steps[] = {
      {"16-bit float RGB " + h(0) + " " + h(1) + " " + h(2), "exr 15x11 RGB 16-bit float, RGB (group 1 of 4)"},
      {"32-bit float N.xyz " + f(4) + " " + f(5) + " " + f(6), "exr 15x11 N.xyz 32-bit float, N (group 2 of 4)"},
      {"16-bit float vel.uv " + h(7) + " " + h(8), "exr 15x11 vel.uv 16-bit float, vel (group 3 of 4)"},
      {"32-bit float Z " + f(3), "exr 15x11 Z 32-bit float, Z (group 4 of 4)"},
      {"16-bit float RGB " + h(0) + " " + h(1) + " " + h(2), "exr 15x11 RGB 16-bit float, RGB (group 1 of 4)"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.group);
    EXPECT_EQ(line(5, 4), st.values);
    EXPECT_EQ(inspectorLine(g)->image, st.group);
    EXPECT_THAT(line(1, 4), ::testing::EndsWith(" no data"));
    EXPECT_THAT(line(5, 10), ::testing::EndsWith(" no data"));
    test::press(g, nextGroup);
  }
  // A file of fewer groups shows its first, and the group asked for stays.
  EXPECT_EQ(g.look().group, 1u);
  LoadResult depth = loadImage(writeParts(dir.file("z.exr"), {{"", "Z:f", box(0, 0, 3, 3), box(0, 0, 3, 3)}}));
  ASSERT_FALSE(depth.err) << depth.err.text();
  g.SetPicture(makePicture(std::move(depth.image), {"exr"}));
  EXPECT_EQ(g.look().group, 0u);
  EXPECT_EQ(g.Options().group, 1);
  g.mouseImgX = g.mouseImgY = 1;
  EXPECT_EQ(inspectorLine(g)->values, "32-bit float Z " + floatText(value(0, 1, 1, false)));
}

TEST(Exr, RefusedFiles) {
  using Imf::FLOAT;
  using Imf::HALF;
  TempDir dir;
  struct Case {
    const char* name;
    ExrFile file;
    const char* cause;
  };
  const Case cases[] = {
      {"huge display window over a small data window",
       {"Y:h", box(0, 0, 3, 3), box(0, 0, 59999, 59999)},
       "exr: display window 60000x60000 too large for its data window"},
  };
  for (const Case& c : cases) {
    const std::string path = write(dir.file("r.exr"), c.file);
    LoadResult r = loadImage(path);
    ASSERT_TRUE(r.err) << c.name;
    EXPECT_EQ(r.err.text(), std::string("unsupported or corrupt image: ") + c.cause) << c.name;
    EXPECT_EQ(r.image.pixels.data(), nullptr);
  }

  // Headers the two readers inside OpenEXR would read differently, or that
  // cost them time beyond their size: refused before either reads them.
  {
    const std::vector<uint8_t> four =
        test::readFile(write(dir.file("four.exr"), {"R:h G:h B:h", box(0, 0, 3, 3), box(0, 0, 3, 3)}));
    // An attribute put in front of the file's own ones.
    auto withFirst = [&](const std::string& name, const std::string& type, const std::vector<uint8_t>& value) {
      std::vector<uint8_t> b;
      for (size_t i = 0; i < 8; ++i) b.push_back(four[i]);
      for (const std::string* word : {&name, &type}) {
        for (char c : *word) b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
      }
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(value.size() >> (8 * k)));
      for (uint8_t v : value) b.push_back(v);
      for (size_t i = 8; i < four.size(); ++i) b.push_back(four[i]);
      return b;
    };
    auto boxBytes = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      std::vector<uint8_t> v;
      for (int32_t n : {x0, y0, x1, y1})
        for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * k)));
      return v;
    };
    std::vector<uint8_t> manyChannels;
    for (int i = 0; i <= kMaxExrChannels; ++i) {
      manyChannels.push_back('c');
      for (char c : std::to_string(i)) manyChannels.push_back(static_cast<uint8_t>(c));
      for (int k = 0; k < 17; ++k) manyChannels.push_back(k == 1 || k == 9 || k == 13 ? 1 : 0);  // half, 1x1
    }
    manyChannels.push_back(0);
    struct Header {
      const char* name;
      std::vector<uint8_t> file;
      std::string cause;
    };
    const Header headers[] = {
        {"a second data window, wider", withFirst("dataWindow", "box2i", boxBytes(0, 0, 4000, 3)),
         "exr: the header gives attribute \"dataWindow\" twice; it is ambiguous which one holds"},
        {"a second data window, left of the first", withFirst("dataWindow", "box2i", boxBytes(-3000, 0, 3, 3)),
         "exr: the header gives attribute \"dataWindow\" twice; it is ambiguous which one holds"},
        {"more channels than are read", withFirst("channels", "chlist", manyChannels),
         "exr: too many channels: more than 1024 are not read"},
        {"an attribute larger than the file",
         [&] {
           std::vector<uint8_t> b = withFirst("comments", "string", std::vector<uint8_t>(3));
           b[8 + 9 + 7 + 3] = 0x7F;  // the high byte of its size
           return b;
         }(),
         "exr: attribute \"comments\" is larger than the file"},
    };
    for (const Header& h : headers) {
      LoadResult r = decodeImage(h.file.data(), h.file.size());
      ASSERT_TRUE(r.err) << h.name;
      EXPECT_EQ(r.err.text(), h.cause) << h.name;
    }
  }

  // Cut files: the header, the offset table and a chunk cut short.
  const std::string whole = write(dir.file("whole.exr"), {"R:h G:h B:h", box(0, 0, 40, 40), box(0, 0, 40, 40), false,
                                                          Imf::ONE_LEVEL, Imf::NO_COMPRESSION});
  const std::vector<uint8_t> data = test::readFile(whole);
  for (size_t n : {size_t{8}, size_t{100}, data.size() / 2, data.size() - 1}) {
    const std::vector<uint8_t> cut = test::prefix(data, n);
    LoadResult r = decodeImage(cut.data(), cut.size());
    ASSERT_TRUE(r.err) << n;
    EXPECT_THAT(r.err.text(), ::testing::StartsWith("exr: ")) << n;
    // The library's own words for its stream and part are not the user's.
    EXPECT_THAT(r.err.text(), ::testing::Not(::testing::HasSubstr("\"exr\""))) << n;
    EXPECT_THAT(r.err.text(), ::testing::Not(::testing::HasSubstr("<first>"))) << n;
    EXPECT_EQ(r.err.text().find('\n'), std::string::npos) << r.err.text();
  }

  // The image and the library's buffers share the budget.
  {
    ScopedMemoryLimit limit(41 * 41 * 4 + 41 * 41 * 6 - 1);
    LoadResult r = decodeImage(data.data(), data.size());
    ASSERT_TRUE(r.err);
    EXPECT_TRUE(r.err.isResource()) << r.err.text();
  }
  {
    ScopedMemoryLimit limit(41 * 41 * 4 + 41 * 41 * 6 + 64 * 1024);
    LoadResult r = decodeImage(data.data(), data.size());
    EXPECT_FALSE(r.err) << r.err.text();
  }
}

// The check on every slice handed to OpenEXR's reader: a slice reaching a
// byte past its buffer, or starting before it, is caught.
// The difference compares the same group of the two files: a file against
// its own copy differs nowhere in any group, and the reference's readout has
// the group's channels.
TEST(Exr, TheDifferenceIsOfTheGroupShown) {
  TempDir dir;
  const std::vector<PartSpec> parts = {{"", "R:h G:h B:h Z:f", box(0, 0, 5, 4), box(0, 0, 5, 4)}};
  LoadResult a = loadImage(writeParts(dir.file("a.exr"), parts));
  LoadResult b = loadImage(writeParts(dir.file("b.exr"), parts));
  ASSERT_FALSE(a.err || b.err);
  Glimmer g(makePicture(std::move(a.image), {"exr"}));
  g.SetReference(makePicture(std::move(b.image), {"exr"}));
  test::setOption(g, &ViewOptions::inspector, true);
  test::press(g, nextDifference);
  g.mouseInImg = true;
  g.mouseImgX = 2, g.mouseImgY = 1;
  for (const char* group : {"RGB", "Z"}) {
    SCOPED_TRACE(group);
    ASSERT_TRUE(g.PairMetrics());
    EXPECT_EQ(g.PairMetrics()->maxDiff, 0);
    const std::string values = inspectorLine(g)->values;
    // "32-bit float Z -0.3125 | reference -0.3125 | difference 0": the same samples.
    const std::string own = values.substr(0, values.find(" | reference"));
    const std::string samples = own.substr(own.find(std::string(" ") + group + " ") + std::strlen(group) + 1);
    EXPECT_NE(values.find(" | reference" + samples + " | difference"), std::string::npos) << values;
    test::press(g, nextGroup);
  }
}

// V writes values only where the group has data: a pixel outside the data
// window keeps its square as drawn, one inside gets its values.
TEST(Exr, ValuesAreWrittenOnlyWhereThereIsData) {
  TempDir dir;
  LoadResult r = loadImage(writeParts(dir.file("v.exr"), {{"", "R:h G:h B:h", box(1, 1, 2, 2), box(0, 0, 3, 2)}}));
  ASSERT_FALSE(r.err) << r.err.text();
  Glimmer g(makePicture(std::move(r.image), {"exr"}));
  g.zoomIdx = 9;  // 128x: three halfs fit
  const Image plain = g.generateImage(600, 400);
  test::setOption(g, &ViewOptions::values, true);
  const Image got = g.generateImage(600, 400);
  const FramePlan p = planFrame(4, 3, 128, g.panX, g.panY, 600, 400);
  auto squareChanged = [&](int64_t ix, int64_t iy) {
    for (int64_t y = p.oy + iy * 128; y < p.oy + (iy + 1) * 128; ++y)
      if (std::memcmp(plain.row(y) + (p.ox + ix * 128) * 4, got.row(y) + (p.ox + ix * 128) * 4, 128 * 4) != 0)
        return true;
    return false;
  };
  EXPECT_TRUE(squareChanged(1, 1));
  EXPECT_TRUE(squareChanged(2, 2));
  EXPECT_FALSE(squareChanged(0, 0));
  EXPECT_FALSE(squareChanged(3, 1));
  EXPECT_FALSE(squareChanged(1, 0));
}

// A file whose offset table has no place for a line block, or gives it
// another line's chunk: OpenEXR's reader passes over the line without an
// error, so the image is shown with the gap named, the line reading zero
// (not what the library's buffers held before).
TEST(Exr, MissingLinesAreNamedAsDamageAndReadZero) {
  TempDir dir;
  const std::vector<uint8_t> whole =
      test::readFile(write(dir.file("gap.exr"), {"R:h G:h B:h", box(0, 0, 7, 7), box(0, 0, 7, 7), false, Imf::ONE_LEVEL,
                                                 Imf::NO_COMPRESSION}));
  // One line a chunk: the table's 8 offsets follow the header, the first
  // pointing just past the table.
  size_t table = 0;
  for (size_t at = 0; at + 8 <= whole.size() && !table; ++at) {
    uint64_t first;
    std::memcpy(&first, whole.data() + at, 8);
    if (first == at + 8 * 8) table = at;
  }
  ASSERT_NE(table, 0u);
  LoadResult intact = decodeImage(whole.data(), whole.size());
  ASSERT_FALSE(intact.err);
  const size_t row = 8 * 3 * 2;  // 8 pixels of three halfs
  const uint8_t* want = intact.image.samples.data.data();
  // Zeroed, the reader finds the line by scanning the file; pointing at
  // another line's chunk, it has none.
  for (const bool zeroed : {true, false}) {
    SCOPED_TRACE(zeroed ? "offset zeroed" : "the first line's offset");
    std::vector<uint8_t> bytes = whole;
    // The last line's offset.
    if (zeroed)
      std::memset(bytes.data() + table + 8 * 7, 0, 8);
    else
      std::memcpy(bytes.data() + table + 8 * 7, bytes.data() + table, 8);
    LoadResult r = decodeImage(bytes.data(), bytes.size());
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.image.meta.damage.text(), "lines or tiles are missing from the file");
    const uint8_t* got = r.image.samples.data.data();
    EXPECT_EQ(std::memcmp(got, want, 7 * row), 0);
    if (zeroed)
      EXPECT_EQ(std::memcmp(got + 7 * row, want + 7 * row, row), 0);
    else
      EXPECT_TRUE(std::all_of(got + 7 * row, got + 8 * row, [](uint8_t b) { return b == 0; }));
  }
}

TEST(Exr, SliceInsideItsBuffer) {
  uint8_t buffer[64];
  struct Case {
    const char* what;
    size_t offset;
    int64_t columns, rows;
    size_t xStride, yStride, sample;
    bool inside;
  };
  const Case cases[] = {
      {"the whole buffer", 0, 4, 4, 4, 16, 4, true},
      {"one byte past the end", 1, 4, 4, 4, 16, 4, false},
      {"the last sample of a band's last channel", 2, 4, 4, 4, 16, 2, true},
      {"rows of a wider window", 0, 4001, 4, 4, 16, 4, false},
      {"no rows at all", 64, 4, 0, 4, 16, 4, true},
      {"strides past 64 bits", 0, int64_t{1} << 62, 2, size_t{1} << 62, 16, 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sliceInside(buffer, sizeof buffer, buffer + c.offset, c.columns, c.rows, c.xStride, c.yStride, c.sample),
              c.inside)
        << c.what;
  EXPECT_FALSE(sliceInside(buffer + 8, 8, buffer, 1, 1, 4, 4, 4)) << "before the buffer";
}

}  // namespace
}  // namespace glimm
