/*
 * Parses an ISO base media file's top-level boxes and the meta box's pitm, iinf, iloc, iref, iprp
 * and idat into a Meta, then checks the primary item and every auxiliary image referring to it
 * before any pixel is decoded. Sizes come from each item's ispe property; grid and overlay items
 * are checked against their dimg tiles, which must be distinct coded items with non-overlapping
 * data and must fit the canvas. Truncated fields never read past a box: Cursor turns them into
 * zeros and a cleared ok flag that callers test once after a run of reads.
 */
#include "imageio/bmff_items.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace glimm {
namespace {

// A bounded big-endian reader over one box's bytes; reading past the end
// clears `ok` and yields zeros.
struct Cursor {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool ok = true;

  // The test is written as bytes > n - min(at, n) so it cannot overflow as at + bytes could. On
  // failure at jumps to n, so every later read also fails: with n = 6 and at = 4, be(4) sees 4 > 2
  // and returns 0. be(0) reads nothing and leaves ok set, which absent iloc size fields rely on.
  uint64_t be(size_t bytes) {
    if (bytes > n - std::min(at, n)) {
      ok = false;
      at = n;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = v << 8 | p[at + i];
    at += bytes;
    return v;
  }
  bool done() const { return at >= n; }
};

// The payload after the size and type header (8 bytes, or 16 with a 64-bit size); body points into
// the caller's buffer, which must outlive the Box.
struct Box {
  std::string type;
  const uint8_t* body = nullptr;
  size_t size = 0;
};

// The boxes in data[0, n), in order; stops at the first that does not fit.
std::vector<Box> children(const uint8_t* data, size_t n) {
  std::vector<Box> boxes;
  Cursor c{data, n};
  // The 8-byte size and type header must fit before it is read, so the type copy below stays in
  // bounds.
  while (c.at + 8 <= n) {
    const size_t start = c.at;
    uint64_t size = c.be(4);
    std::string type(reinterpret_cast<const char*>(data + c.at), 4);
    c.at += 4;
    // Size 1 means a 64-bit size follows the type; size 0 means the box runs to the end of this
    // range.
    if (size == 1) size = c.be(8);
    if (size == 0) size = n - start;
    const size_t header = c.at - start;
    // A size smaller than its own header or running past the range ends the list rather than
    // skipping ahead.
    if (!c.ok || size < header || size > n - start) break;
    boxes.push_back({type, data + c.at, static_cast<size_t>(size - header)});
    c.at = start + static_cast<size_t>(size);
  }
  return boxes;
}

// Only the first box of a type counts; later duplicates are ignored.
const Box* find(const std::vector<Box>& boxes, const char* type) {
  for (const Box& b : boxes)
    if (b.type == type) return &b;
  return nullptr;
}

struct Extent {
  int method;  // 0: file offset, 1: inside idat
  uint64_t offset, length;
};

// Items are created on first mention by any box, so an item may have no type, extents or
// properties.
struct Item {
  std::string type;
  std::vector<Extent> extents;
  std::vector<uint32_t> properties;  // indices into ipco, from 1
};

// refs maps a reference type and its source item to the items it points at, in file order.
struct Meta {
  uint32_t primary = 0;
  std::map<uint32_t, Item> items;
  std::map<std::pair<std::string, uint32_t>, std::vector<uint32_t>> refs;  // (type, from) -> to
  std::vector<Box> properties;
  Box idat;
};

// A full box's version, after which its fields follow.
unsigned version(Cursor& c) {
  const auto v = static_cast<unsigned>(c.be(1));
  c.be(3);  // flags
  return v;
}

void readIinf(const Box& b, Meta& m) {
  Cursor c{b.body, b.size};
  const unsigned v = version(c);
  // The entry count is read and discarded; the infe children are found by walking the remaining
  // bytes instead.
  c.be(v == 0 ? 2 : 4);  // entry count: the boxes say it
  for (const Box& e : children(b.body + std::min(c.at, b.size), b.size - std::min(c.at, b.size))) {
    if (e.type != "infe") continue;
    Cursor f{e.body, e.size};
    const unsigned fv = version(f);
    // Only infe versions 2 and 3 hold an item type at this place; version 3 widens the id from 16
    // to 32 bits.
    if (fv < 2) continue;
    const auto id = static_cast<uint32_t>(f.be(fv == 2 ? 2 : 4));
    f.be(2);  // protection index
    if (f.at + 4 > f.n) continue;
    m.items[id].type.assign(reinterpret_cast<const char*>(e.body + f.at), 4);
  }
}

bool readIloc(const Box& b, Meta& m) {
  Cursor c{b.body, b.size};
  const unsigned v = version(c);
  const auto sizes = static_cast<unsigned>(c.be(2));
  // The 16-bit field holds four nibbles: offset, length, base offset and, in versions 1 and 2,
  // index sizes in bytes. For example 0x4400 gives 4-byte offsets and lengths with no base offset.
  const size_t offsetSize = sizes >> 12, lengthSize = sizes >> 8 & 15, baseSize = sizes >> 4 & 15,
               indexSize = v == 1 || v == 2 ? sizes & 15 : 0;
  const uint64_t count = c.be(v < 2 ? 2 : 4);
  for (uint64_t i = 0; i < count && c.ok; ++i) {
    const auto id = static_cast<uint32_t>(c.be(v < 2 ? 2 : 4));
    // Construction method is the low four bits of a 16-bit field present only in versions 1 and 2;
    // version 0 always reads from the file.
    const int method = v == 1 || v == 2 ? static_cast<int>(c.be(2) & 15) : 0;
    c.be(2);  // data reference index
    const uint64_t base = c.be(baseSize);
    const uint64_t extents = c.be(2);
    Item& item = m.items[id];
    for (uint64_t e = 0; e < extents && c.ok; ++e) {
      c.be(indexSize);
      const uint64_t offset = c.be(offsetSize), length = c.be(lengthSize);
      item.extents.push_back({method, base + offset, length});
    }
  }
  // A truncated iloc fails the whole parse in readMeta, unlike the other boxes, whose truncation
  // only drops entries.
  return c.ok;
}

void readIref(const Box& b, Meta& m) {
  Cursor c{b.body, b.size};
  const unsigned v = version(c);
  const size_t idSize = v == 0 ? 2 : 4;
  // Each child box's type is the reference type; ids are 16 bits in version 0 and 32 bits
  // otherwise.
  for (const Box& r : children(b.body + std::min(c.at, b.size), b.size - std::min(c.at, b.size))) {
    Cursor f{r.body, r.size};
    const auto from = static_cast<uint32_t>(f.be(idSize));
    const uint64_t count = f.be(2);
    std::vector<uint32_t>& to = m.refs[{r.type, from}];
    for (uint64_t i = 0; i < count && f.ok; ++i) {
      const auto id = static_cast<uint32_t>(f.be(idSize));
      // Only fully read ids are kept, and a repeated (type, from) pair appends to the same list.
      if (f.ok) to.push_back(id);
    }
  }
}

void readIprp(const Box& b, Meta& m) {
  const std::vector<Box> parts = children(b.body, b.size);
  if (const Box* ipco = find(parts, "ipco")) m.properties = children(ipco->body, ipco->size);
  for (const Box& a : parts) {
    if (a.type != "ipma") continue;
    Cursor c{a.body, a.size};
    const auto v = static_cast<unsigned>(c.be(1));
    // Flag bit 0 selects 15-bit property indices over 7-bit ones; the masks drop each index's top
    // bit.
    const bool wide = (c.be(3) & 1) != 0;
    const uint64_t entries = c.be(4);
    for (uint64_t i = 0; i < entries && c.ok; ++i) {
      const auto id = static_cast<uint32_t>(c.be(v < 1 ? 2 : 4));
      const uint64_t n = c.be(1);
      for (uint64_t k = 0; k < n && c.ok; ++k) {
        const uint64_t index = wide ? c.be(2) & 0x7FFF : c.be(1) & 0x7F;
        // Index 0 names no property and is skipped, which keeps the stored indices 1-based.
        if (c.ok && index) m.items[id].properties.push_back(static_cast<uint32_t>(index));
      }
    }
  }
}

bool readMeta(const std::vector<Box>& top, Meta& m) {
  const Box* meta = find(top, "meta");
  // meta is a full box, so its first 4 bytes of version and flags are skipped before its children.
  if (!meta || meta->size < 4) return false;
  const std::vector<Box> boxes = children(meta->body + 4, meta->size - 4);
  const Box* pitm = find(boxes, "pitm");
  if (!pitm) return false;
  Cursor c{pitm->body, pitm->size};
  m.primary = static_cast<uint32_t>(c.be(version(c) == 0 ? 2 : 4));
  if (!c.ok) return false;
  if (const Box* iinf = find(boxes, "iinf")) readIinf(*iinf, m);
  if (const Box* iloc = find(boxes, "iloc"); iloc && !readIloc(*iloc, m)) return false;
  if (const Box* iref = find(boxes, "iref")) readIref(*iref, m);
  if (const Box* iprp = find(boxes, "iprp")) readIprp(*iprp, m);
  if (const Box* idat = find(boxes, "idat")) m.idat = *idat;
  return true;
}

std::string dims(uint64_t w, uint64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// An item's ispe; false when it has none.
bool extents(const Meta& m, const Item& item, uint64_t& w, uint64_t& h) {
  for (uint32_t index : item.properties) {
    // Indices are 1-based, and indices beyond the ipco count are ignored; only the first ispe
    // counts, and a truncated one returns false.
    if (index > m.properties.size() || m.properties[index - 1].type != "ispe") continue;
    Cursor c{m.properties[index - 1].body, m.properties[index - 1].size};
    version(c);
    w = c.be(4);
    h = c.be(4);
    return c.ok;
  }
  return false;
}

// The first `want` bytes of an item's data (its extents in order), fewer when it holds fewer.
std::vector<uint8_t> itemBytes(const Meta& m, const Item& item, const uint8_t* file, size_t size, size_t want) {
  std::vector<uint8_t> out;
  for (const Extent& e : item.extents) {
    // Method 1 reads from idat and method 0 from the file; any other method ends the copy.
    const uint8_t* from = e.method == 1 ? m.idat.body : e.method == 0 ? file : nullptr;
    const size_t n = e.method == 1 ? m.idat.size : size;
    if (!from || e.offset >= n) break;
    // Length 0 means the rest of the source. With want = 32 and extents of 10 and 30 bytes, the
    // result takes 10 and then 22 bytes.
    const uint64_t len = e.length == 0 ? n - e.offset : std::min<uint64_t>(e.length, n - e.offset);
    out.insert(out.end(), from + e.offset, from + e.offset + std::min<uint64_t>(len, want - out.size()));
    if (out.size() >= want) break;
  }
  return out;
}

bool derived(const std::string& type) { return type == "grid" || type == "iovl"; }

// The derived item's tiles: distinct items, coded, whose bytes do not
// overlap. An auxiliary image's tiles may hold the very same bytes: libavif
// writes the identical tiles of an opaque alpha grid once, and such an image
// is no larger than the primary one, whose tiles are distinct.
Error checkTiles(const Meta& m, const std::vector<uint32_t>& tiles, const char* what, bool auxiliary) {
  std::set<uint32_t> seen;
  std::vector<std::tuple<int, uint64_t, uint64_t>> spans;  // method, start, end
  for (uint32_t id : tiles) {
    if (!seen.insert(id).second) return Error(std::string(what) + " uses item " + std::to_string(id) + " twice");
    auto it = m.items.find(id);
    if (it == m.items.end()) return Error(std::string(what) + " uses missing item " + std::to_string(id));
    if (derived(it->second.type)) return Error(std::string(what) + " made of derived images");
    // The end saturates at UINT64_MAX, and a length of 0 spans to that end, matching itemBytes.
    for (const Extent& e : it->second.extents)
      spans.emplace_back(e.method, e.offset,
                         e.length == 0 ? UINT64_MAX : e.offset + std::min(e.length, UINT64_MAX - e.offset));
  }
  // After sorting by method and start, comparing each span with its predecessor finds every
  // overlap within a method: a span that overlaps an earlier one also starts before its
  // predecessor's end. For example, (0, 100, 200) followed by (0, 150, 250) fails since 150 < 200.
  std::sort(spans.begin(), spans.end());
  // Only exact duplicates are merged; partly overlapping spans are still rejected.
  if (auxiliary) spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
  for (size_t i = 1; i < spans.size(); ++i)
    if (std::get<0>(spans[i]) == std::get<0>(spans[i - 1]) && std::get<1>(spans[i]) < std::get<2>(spans[i - 1]))
      return Error(std::string(what) + " images share their data");
  return Error();
}

// What decoding item `id` makes, checked as readPrimaryImage says.
Error checkItem(const Meta& m, uint32_t id, const uint8_t* file, size_t size, bool auxiliary, PrimaryImage& out) {
  auto it = m.items.find(id);
  if (it == m.items.end()) return Error("no item " + std::to_string(id));
  const Item& item = it->second;
  uint64_t w = 0, h = 0;
  if (!extents(m, item, w, h)) return Error("image item " + std::to_string(id) + " has no size (ispe)");
  // A coded item is its own single tile of the full size; derived items overwrite these below.
  out.width = out.tileWidth = static_cast<int64_t>(w);
  out.height = out.tileHeight = static_cast<int64_t>(h);
  out.tiles = 1;
  if (!derived(item.type)) return Error();

  const bool grid = item.type == "grid";
  const char* what = grid ? "grid" : "overlay";
  auto refs = m.refs.find({"dimg", id});
  const std::vector<uint32_t> tiles = refs == m.refs.end() ? std::vector<uint32_t>() : refs->second;
  if (tiles.empty()) return Error(std::string(what) + " without images");
  if (Error e = checkTiles(m, tiles, what, auxiliary)) return e;
  // 32 bytes covers the longest description: version, flags, the overlay's 8-byte fill colour and
  // two 4-byte sizes.
  const std::vector<uint8_t> d = itemBytes(m, item, file, size, 32);
  Cursor c{d.data(), d.size()};
  c.be(1);  // version
  const bool wide = (c.be(1) & 1) != 0;
  uint64_t rows = 1, cols = 1;
  if (grid) {
    // The stored values are one less than the counts, so bytes 1 and 2 give 2 rows and 3 columns,
    // needing 6 tiles.
    rows = c.be(1) + 1;
    cols = c.be(1) + 1;
  } else {
    c.be(8);  // the fill colour
  }
  const uint64_t cw = c.be(wide ? 4 : 2), ch = c.be(wide ? 4 : 2);
  if (!c.ok) return Error(std::string(what) + " description cut short");
  if (cw != w || ch != h)
    return Error(std::string(what) + " canvas " + dims(cw, ch) + " differs from its ispe " + dims(w, h));
  // Overlays only report their tile count; their layout is not checked.
  out.tiles = static_cast<int64_t>(tiles.size());
  if (!grid) return Error();
  if (tiles.size() != rows * cols)
    return Error("grid of " + dims(cols, rows) + " tiles has " + std::to_string(tiles.size()));
  uint64_t tw = 0, th = 0;
  for (uint32_t t : tiles) {
    uint64_t x = 0, y = 0;
    // at() cannot throw here, as checkTiles has already found every tile id.
    if (!extents(m, m.items.at(t), x, y)) return Error("grid tile " + std::to_string(t) + " has no size (ispe)");
    if (t != tiles[0] && (x != tw || y != th)) return Error("grid tiles differ in size");
    tw = x;
    th = y;
  }
  // The tiles cover the canvas, the last column and row cut, none wholly outside.
  if (tw * cols < w || tw * (cols - 1) >= w || th * rows < h || th * (rows - 1) >= h)
    return Error("grid of " + dims(cols, rows) + " tiles of " + dims(tw, th) + " does not make " + dims(w, h));
  out.tileWidth = static_cast<int64_t>(tw);
  out.tileHeight = static_cast<int64_t>(th);
  return Error();
}

}  // namespace

Error readPrimaryImage(const uint8_t* data, size_t size, PrimaryImage& out) {
  const std::vector<Box> top = children(data, size);
  // tracks is set before the meta parse, so callers still see it when an error is returned.
  out.tracks = find(top, "moov") != nullptr;
  Meta m;
  if (!readMeta(top, m)) return Error("no primary image item");
  if (Error e = checkItem(m, m.primary, data, size, false, out)) return e;
  // Auxiliary images (alpha, depth) point at the image they belong to.
  for (const auto& [key, to] : m.refs) {
    // key.second is the auxiliary item, and it counts only when its auxl list includes the
    // primary.
    if (key.first != "auxl" || std::find(to.begin(), to.end(), m.primary) == to.end()) continue;
    PrimaryImage aux;
    if (Error e = checkItem(m, key.second, data, size, true, aux)) return Error("auxiliary image: " + e.text());
    if (aux.width > out.width || aux.height > out.height)
      return Error("auxiliary image of " + dims(aux.width, aux.height) + " for an image of " +
                   dims(out.width, out.height));
    // alpha is set for every auxiliary image of the primary, whatever kind it is.
    out.alpha = true;
  }
  return Error();
}

}  // namespace glimm
