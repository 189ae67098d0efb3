#include <gtest/gtest.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imageio/load.h"

namespace glimm {
namespace {

using test::fixture;
using test::readFile;

// A plane's samples as numbers, row by row.
std::vector<uint16_t> samplesOf(const Plane& p, size_t bytesPerSample) {
  std::vector<uint16_t> v(static_cast<size_t>(p.width * p.height));
  for (size_t i = 0; i < v.size(); ++i) {
    if (bytesPerSample == 1) {
      v[i] = p.data.data()[i];
    } else {
      uint16_t s;
      std::memcpy(&s, p.data.data() + i * 2, 2);
      v[i] = s;
    }
  }
  return v;
}

struct RefPlane {
  int64_t width = 0, height = 0;
  std::vector<uint16_t> samples;
};

// Success when the planes are the reference's, sample for sample; otherwise
// names the plane and the first differing sample.
::testing::AssertionResult planesEqual(const Planes& got, const std::vector<RefPlane>& want) {
  const Plane* planes[3] = {&got.y, &got.cb, &got.cr};
  const char* names[3] = {"Y", "Cb", "Cr"};
  for (size_t c = 0; c < want.size(); ++c) {
    const Plane& p = *planes[c];
    if (p.width != want[c].width || p.height != want[c].height)
      return ::testing::AssertionFailure() << names[c] << " is " << p.width << "x" << p.height << ", expected "
                                           << want[c].width << "x" << want[c].height;
    const std::vector<uint16_t> s = samplesOf(p, got.bytesPerSample());
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] != want[c].samples[i])
        return ::testing::AssertionFailure()
               << names[c] << " at (" << i % static_cast<size_t>(p.width) << ", " << i / static_cast<size_t>(p.width)
               << "): " << s[i] << ", expected " << want[c].samples[i];
  }
  return ::testing::AssertionSuccess();
}

// ---- JPEG: against libjpeg's own raw-data output ----

struct JpegRaw {
  std::vector<RefPlane> planes;
  std::vector<uint8_t> rgba;  // the library's RGBA output of the same file
};

JpegRaw jpegReference(const std::vector<uint8_t>& file) {
  JpegRaw r;
  jpeg_decompress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  e.output_message = [](j_common_ptr) {};  // warnings about damaged files stay quiet
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&c, TRUE);
  c.raw_data_out = TRUE;
  jpeg_start_decompress(&c);
  const int n = c.num_components;
  std::vector<std::vector<JSAMPLE>> bufs(static_cast<size_t>(n));
  std::vector<std::vector<JSAMPROW>> rows(static_cast<size_t>(n));
  std::vector<JSAMPARRAY> image(static_cast<size_t>(n));
  for (int ci = 0; ci < n; ++ci) {
    const jpeg_component_info& comp = c.comp_info[ci];
    const size_t stride = comp.width_in_blocks * DCTSIZE;
    const size_t height = c.total_iMCU_rows * comp.v_samp_factor * DCTSIZE;
    bufs[ci].resize(stride * height);
    for (size_t y = 0; y < height; ++y) rows[ci].push_back(bufs[ci].data() + y * stride);
  }
  for (JDIMENSION mcu = 0; c.output_scanline < c.output_height; ++mcu) {
    for (int ci = 0; ci < n; ++ci) image[ci] = rows[ci].data() + mcu * c.comp_info[ci].v_samp_factor * DCTSIZE;
    jpeg_read_raw_data(&c, image.data(), static_cast<JDIMENSION>(c.max_v_samp_factor * DCTSIZE));
  }
  for (int ci = 0; ci < n; ++ci) {
    const jpeg_component_info& comp = c.comp_info[ci];
    RefPlane p{comp.downsampled_width, comp.downsampled_height, {}};
    for (int64_t y = 0; y < p.height; ++y)
      for (int64_t x = 0; x < p.width; ++x) p.samples.push_back(rows[ci][static_cast<size_t>(y)][x]);
    r.planes.push_back(std::move(p));
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);

  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&c);
  r.rgba.resize(static_cast<size_t>(c.output_width) * c.output_height * 4);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = r.rgba.data() + static_cast<size_t>(c.output_scanline) * c.output_width * 4;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return r;
}

// A w x h JPEG of a colourful pattern with the given luma and chroma
// sampling factors (chroma alike); progressive on request.
std::vector<uint8_t> encodeJpeg(int w, int h, int lumaH, int lumaV, int chromaH, int chromaV, bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  c.comp_info[0].h_samp_factor = lumaH;
  c.comp_info[0].v_samp_factor = lumaV;
  for (int ci = 1; ci < 3; ++ci) {
    c.comp_info[ci].h_samp_factor = chromaH;
    c.comp_info[ci].v_samp_factor = chromaV;
  }
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<JSAMPLE>((x * 37 + y * 11) % 256);
      row[x * 3 + 1] = static_cast<JSAMPLE>((y * 53 + x * 5) % 256);
      row[x * 3 + 2] = static_cast<JSAMPLE>(((x ^ y) * 29) % 256);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}

// Every sampling the planes can hold, at sizes that end inside a block and
// inside a chroma sample, baseline and progressive: the planes are libjpeg's
// raw output and the raster is its RGBA output, byte for byte (keeping the
// planes changes nothing in the picture).
TEST(Planes, JpegPlanesAreTheLibrarysRawOutput) {
  struct Case {
    const char* what;
    int w, h, lumaH, lumaV, chromaH, chromaV;
    uint8_t shiftX, shiftY;
  };
  const Case cases[] = {
      {"4:4:4", 13, 11, 1, 1, 1, 1, 0, 0},         {"4:2:2", 37, 19, 2, 1, 1, 1, 1, 0},
      {"4:2:0", 35, 33, 2, 2, 1, 1, 1, 1},         {"4:4:0", 21, 23, 1, 2, 1, 1, 0, 1},
      {"4:2:0 one pixel", 1, 1, 2, 2, 1, 1, 1, 1}, {"4:2:2 in 4x factors", 17, 9, 4, 1, 2, 1, 1, 0},
  };
  for (const Case& c : cases) {
    for (bool progressive : {false, true}) {
      const std::string what = std::string(c.what) + (progressive ? " progressive" : " baseline");
      const std::vector<uint8_t> file = encodeJpeg(c.w, c.h, c.lumaH, c.lumaV, c.chromaH, c.chromaV, progressive);
      LoadResult r = decodeImage(file.data(), file.size());
      ASSERT_FALSE(r.err) << what << ": " << r.err.text();
      const JpegRaw ref = jpegReference(file);
      ASSERT_TRUE(r.image.planes.present()) << what;
      const Planes& p = r.image.planes;
      EXPECT_EQ(p.bits, 8) << what;
      EXPECT_EQ(p.chromaShiftX, c.shiftX) << what;
      EXPECT_EQ(p.chromaShiftY, c.shiftY) << what;
      EXPECT_FALSE(p.monochrome) << what;
      EXPECT_TRUE(p.fullRange) << what;
      EXPECT_EQ(p.matrix, YCbCrMatrix::BT601) << what;
      EXPECT_EQ(p.siting, ChromaSiting::Center) << what;
      EXPECT_TRUE(planesEqual(p, ref.planes)) << what;
      ASSERT_EQ(r.image.pixels.size(), ref.rgba.size()) << what;
      EXPECT_EQ(std::memcmp(r.image.pixels.data(), ref.rgba.data(), ref.rgba.size()), 0) << what;
    }
  }
}

// The fixture files of every kind: Y'CbCr ones (baseline, progressive,
// arithmetic, restart intervals) and grey ones carry planes equal to the raw
// output; CMYK and YCCK carry none.
TEST(Planes, JpegFixturesCarryPlanesOnlyWhenCodedAsYCbCrOrGrey) {
  struct Case {
    const char* name;
    bool planes, monochrome;
  };
  const Case cases[] = {{"baseline", true, false},    {"baseline444", true, false}, {"progressive", true, false},
                        {"arithmetic", true, false},  {"restart", true, false},     {"grey", true, true},
                        {"cmyk_adobe", false, false}, {"ycck", false, false}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = readFile(fixture(std::string("jpeg_png/") + c.name + ".jpg"));
    LoadResult r = decodeImage(file.data(), file.size());
    ASSERT_FALSE(r.err) << c.name;
    ASSERT_EQ(r.image.planes.present(), c.planes) << c.name;
    if (!c.planes) continue;
    EXPECT_EQ(r.image.planes.monochrome, c.monochrome) << c.name;
    EXPECT_TRUE(r.image.planes.cb.data.data() == nullptr || !c.monochrome) << c.name;
    EXPECT_TRUE(planesEqual(r.image.planes, jpegReference(file).planes)) << c.name;
  }
}

// Damaged files libjpeg decodes with warnings (tests/fixtures/damaged): the
// planes are its raw output and the raster its RGBA output, the lost parts
// filled in as it fills them.
TEST(Planes, DamagedJpegPlanesAreTheLibrarysRawOutput) {
  for (const char* name :
       {"exif_bad_huffman", "restart_bad_huffman", "restart_wrong_marker", "cut_in_scan", "no_end_marker",
        "early_end_marker", "grey_cut_in_scan", "arithmetic_cut_in_scan", "progressive_bad_huffman"}) {
    const std::vector<uint8_t> file = readFile(fixture(std::string("damaged/") + name + ".jpg"));
    LoadResult r = decodeImage(file.data(), file.size());
    ASSERT_FALSE(r.err) << name << ": " << r.err.text();
    ASSERT_TRUE(r.image.planes.present()) << name;
    const JpegRaw ref = jpegReference(file);
    EXPECT_TRUE(planesEqual(r.image.planes, ref.planes)) << name;
    ASSERT_EQ(r.image.pixels.size(), ref.rgba.size()) << name;
    EXPECT_EQ(std::memcmp(r.image.pixels.data(), ref.rgba.data(), ref.rgba.size()), 0) << name;
  }
}

// Samplings the planes cannot hold (chroma a quarter wide, luma not the
// largest) keep no planes and the same picture.
TEST(Planes, JpegSamplingsOutsideTheModelKeepNoPlanes) {
  struct Case {
    const char* what;
    int lumaH, lumaV, chromaH, chromaV;
  };
  const Case cases[] = {{"4:1:1", 4, 1, 1, 1}, {"luma subsampled", 1, 1, 2, 2}, {"chroma a third", 3, 1, 1, 1}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = encodeJpeg(19, 13, c.lumaH, c.lumaV, c.chromaH, c.chromaV, false);
    LoadResult r = decodeImage(file.data(), file.size());
    ASSERT_FALSE(r.err) << c.what << ": " << r.err.text();
    EXPECT_FALSE(r.image.planes.present()) << c.what;
    const JpegRaw ref = jpegReference(file);
    ASSERT_EQ(r.image.pixels.size(), ref.rgba.size()) << c.what;
    EXPECT_EQ(std::memcmp(r.image.pixels.data(), ref.rgba.data(), ref.rgba.size()), 0) << c.what;
  }
}

// ---- WebP: against `dwebp -yuv` (tests/fixtures/codecs/make.py) ----

TEST(Planes, LossyWebpPlanesEqualDwebpYuv) {
  for (const char* name : {"lossy", "lossy_alpha"}) {
    LoadResult r = loadImage(fixture(std::string("codecs/") + name + ".webp"));
    ASSERT_FALSE(r.err) << name;
    const Planes& p = r.image.planes;
    ASSERT_TRUE(p.present()) << name;
    EXPECT_EQ(p.bits, 8);
    EXPECT_EQ(p.chromaShiftX, 1);
    EXPECT_EQ(p.chromaShiftY, 1);
    EXPECT_FALSE(p.fullRange);
    EXPECT_EQ(p.matrix, YCbCrMatrix::BT601);
    const std::vector<uint8_t> yuv = readFile(fixture(std::string("codecs/") + name + ".webp.yuv"));
    const int64_t w = r.image.width, h = r.image.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    ASSERT_GE(yuv.size(), static_cast<size_t>(w * h + 2 * cw * ch)) << name;
    std::vector<RefPlane> ref = {{w, h, {}}, {cw, ch, {}}, {cw, ch, {}}};
    size_t at = 0;
    for (RefPlane& rp : ref)
      for (int64_t i = 0; i < rp.width * rp.height; ++i) rp.samples.push_back(yuv[at++]);
    EXPECT_TRUE(planesEqual(p, ref)) << name;
  }
}

// The raster is made from the planes as libwebp makes its RGBA: byte for
// byte WebPDecodeRGBA's output, for even and odd sizes (the edges of the
// chroma upsampling), with and without alpha, at low and high quality.
TEST(Planes, LossyWebpRasterIsLibwebpsRgba) {
  struct Case {
    int w, h;
    bool alpha;
    float quality;
    bool noise = false;  // green random: saturated colours, clipped by the matrix
  };
  const Case cases[] = {{1, 1, false, 80},        {2, 2, false, 80},     {3, 5, true, 80},
                        {16, 16, false, 10},      {17, 9, true, 95},     {64, 33, false, 50},
                        {37, 64, true, 30},       {200, 150, false, 75}, {301, 211, false, 95, true},
                        {128, 97, true, 60, true}};
  for (const Case& c : cases) {
    const int ch = c.alpha ? 4 : 3;
    std::vector<uint8_t> src(static_cast<size_t>(c.w * c.h * ch));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        uint8_t* p = &src[static_cast<size_t>((y * c.w + x) * ch)];
        p[0] = static_cast<uint8_t>(x * 255 / std::max(1, c.w - 1));
        p[1] = static_cast<uint8_t>((x * 13 + y * 7) % 256);
        p[2] = static_cast<uint8_t>(((x ^ y) * 37) % 256);
        if (c.noise) p[1] = static_cast<uint8_t>((static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u) >> 24);
        if (c.alpha) p[3] = static_cast<uint8_t>((x * 5 + y * 11) % 256);
      }
    uint8_t* enc = nullptr;
    const size_t size = c.alpha ? WebPEncodeRGBA(src.data(), c.w, c.h, c.w * 4, c.quality, &enc)
                                : WebPEncodeRGB(src.data(), c.w, c.h, c.w * 3, c.quality, &enc);
    ASSERT_GT(size, 0u);
    const std::vector<uint8_t> file(enc, enc + size);
    WebPFree(enc);
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + (c.alpha ? " with alpha" : "");
    LoadResult r = decodeImage(file.data(), file.size());
    ASSERT_FALSE(r.err) << what << ": " << r.err.text();
    ASSERT_TRUE(r.image.planes.present()) << what;
    int w = 0, h = 0;
    uint8_t* want = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
    ASSERT_NE(want, nullptr);
    ASSERT_EQ(r.image.pixels.size(), static_cast<size_t>(w * h * 4)) << what;
    EXPECT_EQ(std::memcmp(r.image.pixels.data(), want, r.image.pixels.size()), 0) << what;
    WebPFree(want);
  }
  for (const char* name : {"lossy", "lossy_alpha"}) {
    LoadResult r = loadImage(fixture(std::string("codecs/") + name + ".webp"));
    ASSERT_FALSE(r.err) << name;
    EXPECT_TRUE(test::pixelsEqual(r.image, 23, 17, fixture(std::string("codecs/") + name + ".webp.rgba"))) << name;
  }
}

// Lossless WebP is coded as RGB, and an animation's first frame that does
// not fill its canvas has no planes of the canvas's size.
TEST(Planes, LosslessWebpAndPartialFramesKeepNoPlanes) {
  for (const char* name : {"lossless.webp", "animated.webp"}) {
    LoadResult r = loadImage(fixture(std::string("codecs/") + name));
    ASSERT_FALSE(r.err) << name;
    EXPECT_FALSE(r.image.planes.present()) << name;
  }
}

// ---- AVIF: against avifdec's .y4m ----

// The planes of a single-frame .y4m: its header's size and chroma layout,
// then Y, Cb, Cr (16-bit little-endian samples for more than 8 bits).
std::vector<RefPlane> readY4m(const std::vector<uint8_t>& file, int& bits) {
  const std::string all(file.begin(), file.end());
  const size_t end = all.find('\n');
  const std::string header = all.substr(0, end);
  auto field = [&](char tag) {
    const size_t at = header.find(std::string(" ") + tag);
    return header.substr(at + 2, header.find(' ', at + 1) - at - 2);
  };
  const int64_t w = std::stoll(field('W')), h = std::stoll(field('H'));
  const std::string cs = field('C');
  bits = cs.find("p10") != std::string::npos ? 10 : cs.find("p12") != std::string::npos ? 12 : 8;
  const int sx = cs.rfind("444", 0) == 0 ? 0 : 1, sy = cs.rfind("420", 0) == 0 ? 1 : 0;
  const int64_t cw = (w + (1 << sx) - 1) >> sx, ch = (h + (1 << sy) - 1) >> sy;
  size_t at = all.find('\n', end + 1) + 1;  // past "FRAME"
  std::vector<RefPlane> planes = {{w, h, {}}, {cw, ch, {}}, {cw, ch, {}}};
  for (RefPlane& p : planes)
    for (int64_t i = 0; i < p.width * p.height; ++i) {
      p.samples.push_back(bits > 8 ? static_cast<uint16_t>(file[at] | file[at + 1] << 8) : file[at]);
      at += bits > 8 ? 2 : 1;
    }
  return planes;
}

TEST(Planes, AvifPlanesEqualAvifdecY4m) {
  struct Case {
    const char* name;
    uint8_t shiftX, shiftY;
    bool fullRange;
  };
  const Case cases[] = {{"yuv420", 0, 0, true},
                        {"yuv444_alpha", 0, 0, true},
                        {"depth10_limited", 0, 0, false},
                        {"sub420", 1, 1, true},
                        {"sub422_10", 1, 0, true}};
  for (const Case& c : cases) {
    LoadResult r = loadImage(fixture(std::string("codecs/") + c.name + ".avif"));
    ASSERT_FALSE(r.err) << c.name;
    const Planes& p = r.image.planes;
    ASSERT_TRUE(p.present()) << c.name;
    int bits = 0;
    const std::vector<RefPlane> ref = readY4m(readFile(fixture(std::string("codecs/") + c.name + ".avif.y4m")), bits);
    EXPECT_EQ(p.bits, bits) << c.name;
    EXPECT_EQ(p.chromaShiftX, c.shiftX) << c.name;
    EXPECT_EQ(p.chromaShiftY, c.shiftY) << c.name;
    EXPECT_EQ(p.fullRange, c.fullRange) << c.name;
    EXPECT_TRUE(planesEqual(p, ref)) << c.name;
  }
}

// A lossless AVIF is coded as GBR by the identity matrix: no planes.
TEST(Planes, IdentityMatrixAvifKeepsNoPlanes) {
  LoadResult r = loadImage(fixture("codecs/lossless.avif"));
  ASSERT_FALSE(r.err);
  EXPECT_FALSE(r.image.planes.present());
}

// The files these decoders read say whether they hold alpha, so C offers A
// only for those that do.
TEST(Planes, DecodersNameTheirChannels) {
  struct Case {
    const char* file;
    uint8_t channels;
  };
  const Case cases[] = {{"jpeg_png/baseline.jpg", 3}, {"jpeg_png/grey.jpg", 1},       {"jpeg_png/cmyk_adobe.jpg", 3},
                        {"codecs/lossy.webp", 3},     {"codecs/lossy_alpha.webp", 4}, {"codecs/lossless.webp", 4},
                        {"codecs/animated.webp", 4},  {"codecs/yuv420.avif", 3},      {"codecs/yuv444_alpha.avif", 4}};
  for (const Case& c : cases) {
    LoadResult r = loadImage(fixture(c.file));
    ASSERT_FALSE(r.err) << c.file;
    EXPECT_EQ(r.image.samples.format.channels, c.channels) << c.file;
  }
}

// ---- HEIF: libde265 on the item's own HEVC bitstream ----

// A lossless HEIC of known planes (tests/fixtures/codecs/make.py): the
// decoded planes are those samples exactly, with the colr box's signalling;
// the raster stays heif-convert's (tests/unit/heif_test.cpp).
TEST(Planes, LosslessHeicPlanesAreTheEncodedSamples) {
  LoadResult r = loadImage(fixture("codecs/known420.heic"));
  ASSERT_FALSE(r.err) << r.err.text();
  const Planes& p = r.image.planes;
  ASSERT_TRUE(p.present());
  int bits = 0;
  const std::vector<RefPlane> ref = readY4m(readFile(fixture("codecs/known420.y4m")), bits);
  EXPECT_EQ(p.bits, 8);
  EXPECT_EQ(p.chromaShiftX, 1);
  EXPECT_EQ(p.chromaShiftY, 1);
  EXPECT_TRUE(planesEqual(p, ref));
}

// The lossy fixtures keep planes of the image's size and layout, with the
// signalling heif-enc wrote (BT.601 full range), and alpha stays out of them.
TEST(Planes, HeicPlanesFollowTheFileLayout) {
  struct Case {
    const char* name;
    uint8_t shift;
    uint8_t channels;
  };
  const Case cases[] = {{"lossy.heic", 1, 3}, {"alpha.heic", 1, 4}, {"yuv444.heic", 0, 3}};
  for (const Case& c : cases) {
    LoadResult r = loadImage(fixture(std::string("codecs/") + c.name));
    ASSERT_FALSE(r.err) << c.name;
    const Planes& p = r.image.planes;
    ASSERT_TRUE(p.present()) << c.name;
    EXPECT_EQ(p.y.width, 23) << c.name;
    EXPECT_EQ(p.y.height, 17) << c.name;
    EXPECT_EQ(p.chromaShiftX, c.shift) << c.name;
    EXPECT_EQ(p.chromaShiftY, c.shift) << c.name;
    EXPECT_EQ(p.matrix, YCbCrMatrix::BT601) << c.name;
    EXPECT_TRUE(p.fullRange) << c.name;
    EXPECT_EQ(r.image.samples.format.channels, c.channels) << c.name;
  }
}

}  // namespace
}  // namespace glimm
