// The checks made on a HEIF or AVIF file's items before anything is decoded,
// on files of boxes alone: a grid whose tiles share their bytes, and an
// alpha grid whose opaque tiles libavif writes once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imageio/bmff_items.h"

namespace glimm {
namespace {

using Bytes = std::vector<uint8_t>;

void be(Bytes& b, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

Bytes box(const std::string& type, const Bytes& body, int version = -1) {
  Bytes b;
  be(b, body.size() + 8 + (version >= 0 ? 4 : 0), 4);
  text(b, type);
  if (version >= 0) be(b, static_cast<uint64_t>(version), 4);  // version, then flags 0
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

struct Extent {
  uint64_t offset, length;
};

// A 2x1 grid (item 1) of 64x64 tiles (items 2, 3) on a 128x64 canvas, with
// an alpha grid alike (item 4, tiles 5 and 6), the tiles' bytes as given.
Bytes gridWithAlpha(const Extent tiles[4]) {
  Bytes meta = box(
      "hdlr",
      [] {
        Bytes h(4, 0);
        text(h, "pict");
        h.resize(h.size() + 13, 0);
        return h;
      }(),
      0);
  Bytes pitm;
  be(pitm, 1, 2);
  const Bytes pitmBox = box("pitm", pitm, 0);
  meta.insert(meta.end(), pitmBox.begin(), pitmBox.end());
  Bytes iinf;
  be(iinf, 6, 2);
  for (uint32_t id = 1; id <= 6; ++id) {
    Bytes e;
    be(e, id, 2);
    be(e, 0, 2);
    text(e, id == 1 || id == 4 ? "grid" : "av01");
    e.push_back(0);
    const Bytes infe = box("infe", e, 2 << 24);
    iinf.insert(iinf.end(), infe.begin(), infe.end());
  }
  const Bytes iinfBox = box("iinf", iinf, 0);
  meta.insert(meta.end(), iinfBox.begin(), iinfBox.end());
  Bytes iloc = {0x44, 0x00};  // 4-byte offsets and lengths, no base offset
  be(iloc, 6, 2);
  for (uint32_t id = 1; id <= 6; ++id) {
    const bool grid = id == 1 || id == 4;
    be(iloc, id, 2);
    be(iloc, grid ? 1 : 0, 2);  // construction method: idat for the grids
    be(iloc, 0, 2);
    be(iloc, 1, 2);
    const Extent e = grid ? Extent{id == 1 ? 0u : 8u, 8} : tiles[id < 4 ? id - 2 : id - 3];
    be(iloc, e.offset, 4);
    be(iloc, e.length, 4);
  }
  const Bytes ilocBox = box("iloc", iloc, 1 << 24);
  meta.insert(meta.end(), ilocBox.begin(), ilocBox.end());
  Bytes iref;
  auto ref = [&](const char* type, uint32_t from, std::vector<uint32_t> to) {
    Bytes r;
    be(r, from, 2);
    be(r, to.size(), 2);
    for (uint32_t t : to) be(r, t, 2);
    const Bytes b = box(type, r);
    iref.insert(iref.end(), b.begin(), b.end());
  };
  ref("dimg", 1, {2, 3});
  ref("dimg", 4, {5, 6});
  ref("auxl", 4, {1});
  const Bytes irefBox = box("iref", iref, 0);
  meta.insert(meta.end(), irefBox.begin(), irefBox.end());
  Bytes ipco;
  for (uint32_t w : {128u, 64u}) {
    Bytes s;
    be(s, w, 4);
    be(s, 64, 4);
    const Bytes ispe = box("ispe", s, 0);
    ipco.insert(ipco.end(), ispe.begin(), ispe.end());
  }
  Bytes ipma;
  be(ipma, 6, 4);
  for (uint32_t id = 1; id <= 6; ++id) {
    be(ipma, id, 2);
    ipma.push_back(1);
    ipma.push_back(id == 1 || id == 4 ? 1 : 2);  // the canvas's ispe, or the tile's
  }
  Bytes iprp = box("ipco", ipco);
  const Bytes ipmaBox = box("ipma", ipma, 0);
  iprp.insert(iprp.end(), ipmaBox.begin(), ipmaBox.end());
  const Bytes iprpBox = box("iprp", iprp);
  meta.insert(meta.end(), iprpBox.begin(), iprpBox.end());
  Bytes idat;
  for (int g = 0; g < 2; ++g) {
    be(idat, 0, 2);  // version, flags: 16-bit sizes
    be(idat, 0, 1);  // one row
    be(idat, 1, 1);  // two columns
    be(idat, 128, 2);
    be(idat, 64, 2);
  }
  const Bytes idatBox = box("idat", idat);
  meta.insert(meta.end(), idatBox.begin(), idatBox.end());
  Bytes ftyp;
  text(ftyp, "avif");
  be(ftyp, 0, 4);
  text(ftyp, "mif1avif");
  Bytes file = box("ftyp", ftyp);
  const Bytes metaBox = box("meta", meta, 0);
  file.insert(file.end(), metaBox.begin(), metaBox.end());
  return file;
}

TEST(BmffItems, TilesSharingTheirBytes) {
  struct Case {
    const char* what;
    Extent tiles[4];  // colour, colour, alpha, alpha
    std::string error;
  };
  const Case cases[] = {
      {"all distinct", {{1000, 100}, {1100, 100}, {1200, 50}, {1250, 50}}, ""},
      {"opaque alpha tiles written once", {{1000, 100}, {1100, 100}, {1200, 50}, {1200, 50}}, ""},
      {"alpha tiles overlapping",
       {{1000, 100}, {1100, 100}, {1200, 50}, {1220, 50}},
       "auxiliary image: grid images share their data"},
      {"colour tiles written once", {{1000, 100}, {1000, 100}, {1200, 50}, {1250, 50}}, "grid images share their data"},
  };
  for (const Case& c : cases) {
    const Bytes file = gridWithAlpha(c.tiles);
    PrimaryImage p;
    const Error e = readPrimaryImage(file.data(), file.size(), p);
    EXPECT_EQ(e.text(), c.error) << c.what;
    if (c.error.empty()) {
      EXPECT_EQ(p.width, 128) << c.what;
      EXPECT_EQ(p.tiles, 2) << c.what;
      EXPECT_TRUE(p.alpha) << c.what;
    }
  }
}

}  // namespace
}  // namespace glimm
