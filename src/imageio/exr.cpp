#include "imageio/exr.h"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfInputPart.h>
#include <ImfMultiPartInputFile.h>
#include <openexr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color/exposure.h"
#include "imageio/exr_groups.h"
#include "imageio/exr_header.h"
#include "imageio/exr_slice.h"

namespace glimm {
namespace {

// A display window larger than this many times its data window (and than
// kFreeDisplayPixels) is refused: its pixels cost memory with no data behind them.
constexpr uint64_t kDisplayPerDataPixel = 16;
constexpr uint64_t kFreeDisplayPixels = uint64_t{1} << 24;

// What OpenEXR's reader allocates for its tables when it opens a file: per
// row of the data window (two size_t), per chunk (an offset).
constexpr uint64_t kTableBytesPerRow = 16, kTableBytesPerChunk = 8;
// Tables beyond this, and beyond this many times the file's size, are
// refused: a file needs some bytes a row (a word a chunk in its offset table
// at least), and a real image of many rows is a large file.
constexpr uint64_t kFreeTableBytes = uint64_t{64} << 20, kTableBytesPerFileByte = 4;
// The same for the lines read at once: beyond this, and beyond what a file
// of that size could expand to (deflate's most, about 1 to 1032, with room
// to spare), a band is refused.
constexpr uint64_t kFreeBandBytes = uint64_t{64} << 20, kBandBytesPerFileByte = 2048;

// The library's allocations, counted so that with the image they stay within
// the memory budget. The library takes plain function pointers, so the
// count for the decode running on this thread is reached through a
// thread-local pointer.
struct Accounting {
  uint64_t used = 0, limit = 0;
};
thread_local Accounting* tAccounting = nullptr;

// Each block carries its size in front, for the free to uncount it; 16
// bytes keep the block as aligned as malloc's.
constexpr size_t kBlockHeader = 16;

void* countedAlloc(size_t n) {
  Accounting* a = tAccounting;
  if (a && (n > a->limit || a->used > a->limit - n)) return nullptr;
  auto* p = static_cast<uint8_t*>(std::malloc(n + kBlockHeader));
  if (!p) return nullptr;
  std::memcpy(p, &n, sizeof n);
  if (a) a->used += n;
  return p + kBlockHeader;
}

void countedFree(void* block) {
  if (!block) return;
  uint8_t* p = static_cast<uint8_t*>(block) - kBlockHeader;
  size_t n;
  std::memcpy(&n, p, sizeof n);
  if (tAccounting) tAccounting->used -= n;
  std::free(p);
}

// What the library's callbacks reach: the data and the last error it gave.
struct Source {
  Reader* in;
  std::string message;
};

Source* sourceOf(exr_const_context_t ctx) {
  void* user = nullptr;
  exr_get_user_data(ctx, &user);
  return static_cast<Source*>(user);
}

int64_t readAt(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
               exr_stream_error_func_ptr_t) {
  Reader* in = static_cast<Source*>(user)->in;
  if (!in->seek(offset)) return 0;
  return static_cast<int64_t>(in->read(buffer, size));
}

int64_t sizeOf(exr_const_context_t, void* user) { return static_cast<int64_t>(static_cast<Source*>(user)->in->size()); }

// Kept for the error, never printed.
void onError(exr_const_context_t ctx, exr_result_t code, const char* msg) {
  if (Source* s = ctx ? sourceOf(ctx) : nullptr) s->message = msg && *msg ? msg : exr_get_default_error_message(code);
}

// The library's text as a cause: the sentences naming the stream ("exr")
// and the part ('<first>') dropped, as the file and its one part are known.
Error libraryError(std::string m) {
  std::replace(m.begin(), m.end(), '\n', ' ');
  for (size_t q; (q = m.find("\"exr\"")) != std::string::npos;) {
    const size_t start = q < 2 || m.rfind(". ", q) == std::string::npos ? 0 : m.rfind(". ", q) + 2;
    const size_t end = m.find(". ", q);
    m.erase(start, end == std::string::npos ? std::string::npos : end + 2 - start);
  }
  for (const char* part : {" for part '", " in part '"})
    for (size_t q; (q = m.find(part)) != std::string::npos;) {
      const size_t close = m.find('\'', q + std::strlen(part));
      m.erase(q, close == std::string::npos ? std::string::npos : close + 1 - q);
    }
  while (!m.empty() && (m.back() == ' ' || m.back() == '.')) m.pop_back();
  return Error("the file is damaged: " + (m.empty() ? std::string("the library gave no cause") : lowerFirst(m)));
}

Error failure(const Source& s, exr_result_t code) {
  return libraryError(s.message.empty() ? exr_get_default_error_message(code) : s.message);
}

// One window's pixels, inclusive bounds as the format gives them.
int64_t spanOf(int32_t lo, int32_t hi) { return int64_t{hi} - lo + 1; }

// The pixels are read by OpenEXR's own reader: this release's core library
// decodes neither DWAA nor DWAB files, nor every B44 tile as the reference
// reader does. It reads from the data through this stream.
class Stream : public Imf::IStream {
 public:
  explicit Stream(Reader& in) : Imf::IStream("exr"), in_(in) {}
  bool read(char c[], int n) override {
    if (n < 0 || in_.read(c, static_cast<size_t>(n)) != static_cast<size_t>(n))
      throw Iex::InputExc("unexpected end of file");
    return in_.tell() < in_.size();
  }
  uint64_t tellg() override { return in_.tell(); }
  void seekg(uint64_t pos) override {
    if (!in_.seek(pos)) throw Iex::InputExc("unexpected end of file");
  }

 private:
  Reader& in_;
};

// A window from the reader that writes the pixels, inclusive bounds.
exr_attr_box2i_t boxOf(const Imath::Box2i& b) {
  exr_attr_box2i_t box;
  box.min.x = b.min.x, box.min.y = b.min.y, box.max.x = b.max.x, box.max.y = b.max.y;
  return box;
}

SampleType sampleTypeOf(Imf::PixelType t) {
  return t == Imf::HALF ? SampleType::F16 : t == Imf::UINT ? SampleType::U32 : SampleType::F32;
}
Imf::PixelType pixelTypeOf(SampleType t) {
  return t == SampleType::F16 ? Imf::HALF : t == SampleType::U32 ? Imf::UINT : Imf::FLOAT;
}
size_t bytesOf(SampleType t) { return t == SampleType::F16 ? 2 : 4; }

// One part as either reader gives it: its name, its channels (subsampled
// ones left out, and counted), its windows and whether its pixels are read
// (deep parts are not).
struct PartShape {
  ExrPartChannels channels;
  int subsampled = 0;
  exr_attr_box2i_t data{}, display{};
  bool read = true;
};

// The groups of the file's channels, each with where it has data in the
// image, which is the first part's display window.
struct Layout {
  int64_t width = 0, height = 0;
  std::vector<ExrGroupPlan> plans;

  bool operator==(const Layout& o) const {
    if (width != o.width || height != o.height || plans.size() != o.plans.size()) return false;
    for (size_t i = 0; i < plans.size(); ++i) {
      const ChannelGroup &a = plans[i].group, &b = o.plans[i].group;
      if (plans[i].part != o.plans[i].part || a.channels != b.channels || a.types != b.types || a.x != b.x ||
          a.y != b.y || a.width != b.width || a.height != b.height)
        return false;
    }
    return true;
  }
};

Layout layoutOf(const std::vector<PartShape>& parts) {
  Layout l;
  const exr_attr_box2i_t& display = parts[0].display;
  l.width = spanOf(display.min.x, display.max.x), l.height = spanOf(display.min.y, display.max.y);
  std::vector<ExrPartChannels> names;
  for (const PartShape& p : parts) names.push_back(p.read ? p.channels : ExrPartChannels{p.channels.name, {}});
  l.plans = planExrGroups(names);
  for (ExrGroupPlan& plan : l.plans) {
    const exr_attr_box2i_t& d = parts[plan.part].data;
    ChannelGroup& g = plan.group;
    const int64_t x0 = std::max<int64_t>(int64_t{d.min.x} - display.min.x, 0);
    const int64_t y0 = std::max<int64_t>(int64_t{d.min.y} - display.min.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{d.max.x} - display.min.x, l.width - 1);
    const int64_t y1 = std::min<int64_t>(int64_t{d.max.y} - display.min.y, l.height - 1);
    if (x0 <= x1 && y0 <= y1) g.x = x0, g.y = y0, g.width = x1 - x0 + 1, g.height = y1 - y0 + 1;
  }
  return l;
}

// The bytes of the planes of every group but the first.
uint64_t planeBytes(const Layout& l) {
  uint64_t n = 0;
  for (size_t i = 1; i < l.plans.size(); ++i) {
    const ChannelGroup& g = l.plans[i].group;
    for (SampleType t : g.types) n += uint64_t(g.width) * uint64_t(g.height) * bytesOf(t);
  }
  return n;
}

// Where one channel's samples go: `origin` is the sample of image pixel
// (x0, y0), within the `bufferBytes` bytes at `buffer`.
struct Target {
  const char* name;
  Imf::PixelType type;
  size_t bps;
  uint8_t* buffer;
  size_t bufferBytes;
  uint8_t* origin;
  int64_t x0, y0;
  size_t xStride, yStride;

  uint8_t* at(int64_t x, int64_t y) const {
    return origin + static_cast<size_t>(y - y0) * yStride + static_cast<size_t>(x - x0) * xStride;
  }
};

constexpr int64_t kBandRows = 64;

// Slices for the targets, sample k of each row [y, y + rows) of the data's
// columns at first[k], each checked against its buffer before the library
// writes.
template <typename File>
Error setFrameBuffer(File& file, const std::vector<Target>& targets, const std::vector<uint8_t*>& first,
                     const std::vector<const uint8_t*>& buffers, const std::vector<size_t>& bytes,
                     const std::vector<size_t>& xStrides, const std::vector<size_t>& yStrides,
                     const exr_attr_box2i_t& data, int64_t y, int64_t rows) {
  const Imath::V2i origin(data.min.x, static_cast<int>(y));
  const int64_t width = spanOf(data.min.x, data.max.x);
  Imf::FrameBuffer fb;
  for (size_t k = 0; k < targets.size(); ++k) {
    const Target& t = targets[k];
    if (!sliceInside(buffers[k], bytes[k], first[k], width, rows, xStrides[k], yStrides[k], t.bps))
      return Error("the file's windows do not agree with its pixels");
    fb.insert(t.name, Imf::Slice::Make(t.type, first[k], origin, width, rows, xStrides[k], yStrides[k]));
  }
  file.setFrameBuffer(fb);
  return Error();
}

// The rows of the image a part has data for: straight into the targets when
// the data's columns all lie in the image, else a band of rows at a time into
// a buffer of its own whose visible part is copied.
template <typename File>
Error readPart(File& file, const exr_attr_box2i_t& data, const exr_attr_box2i_t& display, int64_t width, int64_t height,
               const std::vector<Target>& targets) {
  const int64_t dx0 = int64_t{data.min.x} - display.min.x, dx1 = int64_t{data.max.x} - display.min.x;
  const int64_t dy0 = int64_t{data.min.y} - display.min.y, dy1 = int64_t{data.max.y} - display.min.y;
  const int64_t x0 = std::max<int64_t>(dx0, 0), x1 = std::min(dx1, width - 1);
  const int64_t y0 = std::max<int64_t>(dy0, 0), y1 = std::min(dy1, height - 1);
  if (targets.empty() || y0 > y1 || x0 > x1) return Error();
  const size_t n = targets.size();
  std::vector<uint8_t*> first(n);
  std::vector<const uint8_t*> buffers(n);
  std::vector<size_t> bytes(n), xStrides(n), yStrides(n);
  if (dx0 >= 0 && dx1 < width) {
    for (size_t k = 0; k < n; ++k) {
      const Target& t = targets[k];
      first[k] = t.at(dx0, y0), buffers[k] = t.buffer, bytes[k] = t.bufferBytes;
      xStrides[k] = t.xStride, yStrides[k] = t.yStride;
    }
    if (Error e = setFrameBuffer(file, targets, first, buffers, bytes, xStrides, yStrides, data, y0 + display.min.y,
                                 y1 - y0 + 1))
      return e;
    file.readPixels(static_cast<int>(y0 + display.min.y), static_cast<int>(y1 + display.min.y));
    return Error();
  }
  // As many rows as are read at once, interleaved, and left uninitialised:
  // the library writes what is read, and a wide window of few rows costs
  // only those.
  const size_t columns = static_cast<size_t>(dx1 - dx0 + 1);
  size_t pixelBytes = 0;
  std::vector<size_t> offset(n);
  for (size_t k = 0; k < n; ++k) offset[k] = pixelBytes, pixelBytes += targets[k].bps;
  const int64_t bandRows = std::min(kBandRows, y1 - y0 + 1);
  const size_t bandBytes = columns * static_cast<size_t>(bandRows) * pixelBytes;
  const std::unique_ptr<uint8_t[]> band(new uint8_t[bandBytes]);
  for (size_t k = 0; k < n; ++k) {
    first[k] = band.get() + offset[k], buffers[k] = band.get(), bytes[k] = bandBytes;
    xStrides[k] = pixelBytes, yStrides[k] = columns * pixelBytes;
  }
  for (int64_t y = y0; y <= y1; y += bandRows) {
    const int64_t last = std::min(y1, y + bandRows - 1);
    if (Error e = setFrameBuffer(file, targets, first, buffers, bytes, xStrides, yStrides, data, y + display.min.y,
                                 last - y + 1))
      return e;
    file.readPixels(static_cast<int>(y + display.min.y), static_cast<int>(last + display.min.y));
    for (int64_t r = y; r <= last; ++r)
      for (size_t k = 0; k < n; ++k) {
        const Target& t = targets[k];
        const uint8_t* s = band.get() +
                           (static_cast<size_t>(r - y) * columns + static_cast<size_t>(x0 - dx0)) * pixelBytes +
                           offset[k];
        for (int64_t x = x0; x <= x1; ++x, s += pixelBytes) std::memcpy(t.at(x, r), s, t.bps);
      }
  }
  return Error();
}

// Lines or tiles whose chunk the part's offset table has no place for, or
// points at no chunk of theirs (as the core library checks it): the reader
// that writes passes over them without an error and leaves in their pixels
// whatever its buffers held. They are cleared after the read, so they read
// as zero, the same every time. Whether there were any.
bool clearMissing(exr_const_context_t ctx, int part, const exr_attr_box2i_t& data, const exr_attr_box2i_t& display,
                  int64_t width, int64_t height, const std::vector<Target>& targets) {
  // A rectangle of the file's pixels, inclusive.
  bool cleared = false;
  const auto clear = [&](int64_t fx0, int64_t fy0, int64_t fx1, int64_t fy1) {
    cleared = true;
    const int64_t x0 = std::max<int64_t>(fx0 - display.min.x, 0),
                  x1 = std::min<int64_t>(fx1 - display.min.x, width - 1);
    const int64_t y0 = std::max<int64_t>(fy0 - display.min.y, 0),
                  y1 = std::min<int64_t>(fy1 - display.min.y, height - 1);
    for (int64_t y = y0; y <= y1; ++y)
      for (const Target& t : targets)
        for (int64_t x = x0; x <= x1; ++x) std::memset(t.at(x, y), 0, t.bps);
  };
  exr_storage_t storage;
  if (exr_get_storage(ctx, part, &storage) != EXR_ERR_SUCCESS) return false;
  exr_chunk_info_t info;
  const int64_t x0 = data.min.x, y0 = data.min.y;
  if (storage == EXR_STORAGE_TILED) {
    uint32_t tw = 0, th = 0;
    exr_tile_level_mode_t levels;
    exr_tile_round_mode_t round;
    if (exr_get_tile_descriptor(ctx, part, &tw, &th, &levels, &round) != EXR_ERR_SUCCESS || tw == 0 || th == 0)
      return false;
    const int64_t across = (spanOf(data.min.x, data.max.x) + tw - 1) / tw,
                  down = (spanOf(data.min.y, data.max.y) + th - 1) / th;
    for (int64_t ty = 0; ty < down; ++ty)
      for (int64_t tx = 0; tx < across; ++tx)
        if (exr_read_tile_chunk_info(ctx, part, static_cast<int>(tx), static_cast<int>(ty), 0, 0, &info) !=
            EXR_ERR_SUCCESS)
          clear(x0 + tx * tw, y0 + ty * th, x0 + (tx + 1) * tw - 1, y0 + (ty + 1) * th - 1);
    return cleared;
  }
  int32_t lines = 0;
  if (exr_get_scanlines_per_chunk(ctx, part, &lines) != EXR_ERR_SUCCESS || lines <= 0) return false;
  for (int64_t y = y0; y <= data.max.y; y += lines)
    if (exr_read_scanline_chunk_info(ctx, part, static_cast<int>(y), &info) != EXR_ERR_SUCCESS)
      clear(data.min.x, y, data.max.x, y + lines - 1);
  return cleared;
}

// The targets of part p: the first group's channels into the samples, the
// other groups' into their planes.
std::vector<Target> targetsOf(const Layout& l, size_t p, Image& out) {
  std::vector<Target> ts;
  for (size_t i = 0; i < l.plans.size(); ++i) {
    if (l.plans[i].part != p) continue;
    const ChannelGroup& plan = l.plans[i].group;
    if (plan.width <= 0) continue;
    for (size_t c = 0; c < plan.channels.size(); ++c) {
      Target t{};
      t.name = plan.channels[c].c_str();
      if (i == 0) {
        const SampleFormat& f = out.samples.format;
        t.type = pixelTypeOf(f.type), t.bps = f.bytesPerSample();
        t.buffer = out.samples.data.data(), t.bufferBytes = out.samples.data.size();
        t.origin = t.buffer + plan.slots[c] * t.bps;
        t.x0 = t.y0 = 0;
        t.xStride = f.channels * t.bps, t.yStride = static_cast<size_t>(out.width) * t.xStride;
      } else {
        PixelBuffer& plane = out.groups[i].planes[c];
        t.type = pixelTypeOf(plan.types[c]), t.bps = bytesOf(plan.types[c]);
        t.buffer = t.origin = plane.data(), t.bufferBytes = plane.size();
        t.x0 = plan.x, t.y0 = plan.y;
        t.xStride = t.bps, t.yStride = static_cast<size_t>(plan.width) * t.bps;
      }
      ts.push_back(t);
    }
  }
  return ts;
}

// Points the library's allocations at a decode's count while it runs.
class CountedScope {
 public:
  explicit CountedScope(Accounting& a) { tAccounting = &a; }
  ~CountedScope() { tAccounting = nullptr; }
  CountedScope(const CountedScope&) = delete;
  CountedScope& operator=(const CountedScope&) = delete;
};

class Context {
 public:
  ~Context() {
    if (ctx) exr_finish(&ctx);
  }
  exr_context_t ctx = nullptr;
};

// The first group's samples, and whether they cover the image: refused when
// the display window is far larger than the data behind it.
Error checkShape(const Layout& l, const std::vector<PartShape>& parts, bool& covered) {
  const ChannelGroup& g = l.plans[0].group;
  covered = g.x == 0 && g.y == 0 && g.width == l.width && g.height == l.height;
  if (!covered && l.width > 0 && l.height > 0) {
    const exr_attr_box2i_t& data = parts[l.plans[0].part].data;
    const uint64_t dataPixels = uint64_t(std::max<int64_t>(spanOf(data.min.x, data.max.x), 0)) *
                                uint64_t(std::max<int64_t>(spanOf(data.min.y, data.max.y), 0));
    if (uint64_t(l.width) * uint64_t(l.height) > std::max(dataPixels * kDisplayPerDataPixel, kFreeDisplayPixels))
      return Error("display window " + std::to_string(l.width) + "x" + std::to_string(l.height) +
                   " too large for its data window");
  }
  return Error();
}

// What a part's reader holds beside the image: a band of lines, or a row of
// tiles, of every channel, its decompressor as much again, and the band
// read into; and its tables, two words a row of the data window (each
// row's bytes and place in its chunk) and one a chunk (its offset).
struct PartMemory {
  uint64_t band = 0, tables = 0, columns = 0, rows = 0;
};

Error partMemory(exr_context_t ctx, const Source& src, int p, const exr_attr_chlist_t& list,
                 const exr_attr_box2i_t& data, exr_storage_t storage, int32_t chunks, PartMemory& m) {
  int32_t perChunk = 1;
  uint32_t tileWidth = 1, tileHeight = 1;
  if (storage == EXR_STORAGE_TILED) {
    exr_tile_level_mode_t levels;
    exr_tile_round_mode_t round;
    if (exr_result_t r = exr_get_tile_descriptor(ctx, p, &tileWidth, &tileHeight, &levels, &round))
      return failure(src, r);
  } else if (storage == EXR_STORAGE_SCANLINE) {
    if (exr_result_t r = exr_get_scanlines_per_chunk(ctx, p, &perChunk)) return failure(src, r);
  }
  uint64_t fileBytes = 0;
  for (int i = 0; i < list.num_channels; ++i) fileBytes += list.entries[i].pixel_type == EXR_PIXEL_HALF ? 2 : 4;
  m.rows = uint64_t(std::max<int64_t>(spanOf(data.min.y, data.max.y), 0));
  const uint64_t lines = std::max<uint64_t>(
      {uint64_t(std::max(perChunk, 1)), tileHeight, std::min<uint64_t>(m.rows, uint64_t(kBandRows))});
  m.columns = std::max<uint64_t>(uint64_t(std::max<int64_t>(spanOf(data.min.x, data.max.x), 1)), tileWidth);
  // The band read into holds at most every channel as 4 bytes.
  m.band = m.columns * lines * (3 * fileBytes + 4 * uint64_t(list.num_channels));
  m.tables = kTableBytesPerRow * m.rows + kTableBytesPerChunk * uint64_t(std::max(chunks, 0));
  return Error();
}

// The readers' memory over every part: a band of the part being read, the
// tables of all. Refused unless it fits what the image leaves of the budget.
Error checkWorkingMemory(const Source& src, const std::vector<PartMemory>& parts, uint64_t left) {
  uint64_t band = 0, tables = 0, rows = 0;
  for (const PartMemory& m : parts) {
    // A band far beyond what the file's data could fill is refused whatever
    // the budget: the reader decodes whole lines of the data window, however
    // little of them shows.
    if (m.band > kFreeBandBytes + kBandBytesPerFileByte * src.in->size())
      return Error("the data window is " + std::to_string(m.columns) + " pixels wide: reading it takes " +
                   std::to_string(m.band) + " bytes at a time, more than a file of " + std::to_string(src.in->size()) +
                   " bytes can hold");
    band = std::max(band, m.band), tables += m.tables, rows += m.rows;
  }
  // Tables far beyond what the file holds are refused whatever the budget:
  // the reader fills them as it opens the file.
  if (tables > kFreeTableBytes + kTableBytesPerFileByte * src.in->size())
    return Error("the data window's " + std::to_string(rows) + " rows are too many for a file of " +
                 std::to_string(src.in->size()) + " bytes: reading them would take " + std::to_string(tables) +
                 " bytes of tables alone");
  if (band + tables > left)
    return Error::resource("image too large: reading it needs " + std::to_string(band + tables) +
                           " bytes beside the image (" + std::to_string(rows) + " rows of data), " +
                           std::to_string(left) + " bytes left");
  return Error();
}

// The parts as the core library reads their headers, with what their
// readers will hold.
Error coreParts(exr_context_t ctx, const Source& src, std::vector<PartShape>& parts, std::vector<PartMemory>& memory) {
  int count = 0;
  if (exr_result_t r = exr_get_count(ctx, &count)) return failure(src, r);
  uint64_t chunksInAll = 0;
  for (int p = 0; p < count; ++p) {
    PartShape s;
    exr_storage_t storage;
    if (exr_result_t r = exr_get_storage(ctx, p, &storage)) return failure(src, r);
    s.read = storage == EXR_STORAGE_SCANLINE || storage == EXR_STORAGE_TILED;
    if (p == 0 && !s.read) return Error("deep images are not supported");
    const exr_attr_chlist_t* list = nullptr;
    if (exr_result_t r = exr_get_channels(ctx, p, &list)) return failure(src, r);
    if (exr_result_t r = exr_get_data_window(ctx, p, &s.data)) return failure(src, r);
    if (exr_result_t r = exr_get_display_window(ctx, p, &s.display)) return failure(src, r);
    const char* name = nullptr;
    if (count > 1 && exr_get_name(ctx, p, &name) == EXR_ERR_SUCCESS && name) s.channels.name = name;
    for (int i = 0; i < list->num_channels; ++i) {
      const exr_attr_chlist_entry_t& e = list->entries[i];
      if (e.x_sampling != 1 || e.y_sampling != 1) {
        ++s.subsampled;
        continue;
      }
      s.channels.channels.push_back({e.name.str, e.pixel_type == EXR_PIXEL_HALF   ? SampleType::F16
                                                 : e.pixel_type == EXR_PIXEL_UINT ? SampleType::U32
                                                                                  : SampleType::F32});
    }
    // Every chunk has its offset in the file's table: a table the file
    // cannot hold means a header that lies.
    int32_t chunks = 0;
    if (exr_result_t r = exr_get_chunk_count(ctx, p, &chunks)) return failure(src, r);
    chunksInAll += uint64_t(std::max(chunks, 0));
    if (chunks < 0 || chunksInAll * 8 > src.in->size())
      return Error("the file is shorter than its table of " + std::to_string(chunks) + " chunks: it is truncated");
    PartMemory m;
    if (Error e = partMemory(ctx, src, p, *list, s.data, storage, chunks, m)) return e;
    parts.push_back(std::move(s));
    memory.push_back(m);
  }
  return Error();
}

// The same parts as the reader that writes the pixels reads them.
PartShape partOf(const Imf::Header& h, bool named) {
  PartShape s;
  s.data = boxOf(h.dataWindow()), s.display = boxOf(h.displayWindow());
  if (named && h.hasName()) s.channels.name = h.name();
  for (auto i = h.channels().begin(); i != h.channels().end(); ++i) {
    if (i.channel().xSampling != 1 || i.channel().ySampling != 1) {
      ++s.subsampled;
      continue;
    }
    s.channels.channels.push_back({i.name(), sampleTypeOf(i.channel().type)});
  }
  return s;
}

// Why a file with channels has no group to show.
Error nothingToShow(const std::vector<PartShape>& parts) {
  if (parts[0].subsampled > 0) return Error("subsampled channels are not supported");
  return Error("the file has no channels");
}

// Lines or tiles the file's offset table has no place for, or no chunk of
// theirs at the place it gives: they read as zero.
constexpr const char* kMissing = "lines or tiles are missing from the file";

// Reads every part that has groups, each through its own reader.
Error readParts(exr_const_context_t ctx, Reader& in, const Layout& layout, const std::vector<PartShape>& parts,
                Image& out) {
  if (!in.seek(0)) return Error("unexpected end of file");
  Stream stream(in);
  bool later = false;
  for (const ExrGroupPlan& p : layout.plans) later = later || p.part > 0;
  const exr_attr_box2i_t& display = parts[0].display;
  if (!later) {
    Imf::InputFile file(stream, 0);
    if (!(layoutOf({partOf(file.header(), false)}) == layout))
      return Error("OpenEXR's two readers read the header differently");
    const std::vector<Target> targets = targetsOf(layout, 0, out);
    const exr_attr_box2i_t data = boxOf(file.header().dataWindow());
    if (Error e = readPart(file, data, display, out.width, out.height, targets)) return e;
    if (clearMissing(ctx, 0, data, display, out.width, out.height, targets) || !file.isComplete())
      out.meta.damage.note(kMissing);
    return Error();
  }
  Imf::MultiPartInputFile file(stream, 0);
  if (file.parts() != static_cast<int>(parts.size()))
    return Error("OpenEXR's two readers read the headers differently");
  std::vector<PartShape> shapes;
  for (int p = 0; p < file.parts(); ++p) {
    shapes.push_back(partOf(file.header(p), true));
    shapes.back().read = parts[static_cast<size_t>(p)].read;
  }
  if (!(layoutOf(shapes) == layout)) return Error("OpenEXR's two readers read the headers differently");
  for (size_t p = 0; p < parts.size(); ++p) {
    const std::vector<Target> targets = targetsOf(layout, p, out);
    if (targets.empty()) continue;
    Imf::InputPart part(file, static_cast<int>(p));
    const exr_attr_box2i_t data = boxOf(part.header().dataWindow());
    if (Error e = readPart(part, data, display, out.width, out.height, targets)) return e;
    if (clearMissing(ctx, static_cast<int>(p), data, display, out.width, out.height, targets) || !part.isComplete())
      out.meta.damage.note(kMissing);
  }
  return Error();
}

Error decodeParts(Source& src, Accounting& acct, Context& c, Image& out) {
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = onError;
  init.alloc_fn = countedAlloc;
  init.free_fn = countedFree;
  init.user_data = &src;
  init.read_fn = readAt;
  init.size_fn = sizeOf;
  if (exr_result_t r = exr_start_read(&c.ctx, "exr", &init)) return failure(src, r);
  std::vector<PartShape> parts;
  std::vector<PartMemory> memory;
  if (Error e = coreParts(c.ctx, src, parts, memory)) return e;
  const Layout layout = layoutOf(parts);
  if (layout.plans.empty()) return nothingToShow(parts);
  bool covered = false;
  if (Error e = checkShape(layout, parts, covered)) return e;

  // The image, its planes and the readers' memory, checked before a reader
  // that writes the pixels is opened, which allocates its tables at once.
  const SampleFormat format = layout.plans[0].group.format;
  const uint64_t planes = planeBytes(layout);
  if (Error e = checkDecodeBudget(layout.width, layout.height,
                                  double(planes) / (double(layout.width) * double(layout.height)), format))
    return e;
  const uint64_t limit = imageMemoryLimit();
  const uint64_t imageBytes =
      uint64_t(layout.width) * uint64_t(layout.height) * (4 + format.channels * format.bytesPerSample()) + planes;
  const uint64_t left = limit > imageBytes + acct.used ? limit - imageBytes - acct.used : 0;
  if (Error e = checkWorkingMemory(src, memory, left)) return e;
  // From here the library's working memory shares what the image left.
  acct.limit = limit > imageBytes ? limit - imageBytes : 0;

  // Pixels no data covers stay zero, transparent black, and are never
  // touched: a window the data leaves mostly empty costs no memory for it.
  // Samples no channel fills (blue of two channels) are zero too.
  const ChannelGroup& first = layout.plans[0].group;
  const bool gaps = first.channels.size() < format.channels;
  if (Error e = allocateImage(out, layout.width, layout.height, !covered)) return e;
  if (Error e = allocateSamples(out, format, !covered || gaps)) return e;
  if (!covered) out.written = Rect{first.x, first.y, first.width, first.height};
  for (size_t i = 0; i < layout.plans.size(); ++i) {
    const ChannelGroup& p = layout.plans[i].group;
    ChannelGroup g{p.name, p.label, p.channels, p.types, p.slots, p.format, p.x, p.y, p.width, p.height, {}};
    // The first group's channels are the samples; the others get planes.
    for (SampleType t : g.types)
      if (i > 0 && !g.planes.emplace_back().allocate(uint64_t(g.width) * uint64_t(g.height) * bytesOf(t)))
        return Error::resource("out of memory: channel planes need " + std::to_string(planes) + " bytes");
    out.groups.push_back(std::move(g));
  }
  try {
    if (Error e = readParts(c.ctx, *src.in, layout, parts, out)) return e;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return libraryError(e.what());
  }
  if (format.type == SampleType::U32)
    uintRaster(out);
  else
    exposeRaster(out, 0);
  return Error();
}

Error decodeExr(Reader& in, Image& out, DecodeProgress&) {
  if (Error e = scanExrHeaders(in)) return e;
  Source src{&in, {}};
  Accounting acct{0, imageMemoryLimit()};
  CountedScope scope(acct);
  Context c;  // finished before the scope ends, its frees still counted
  return decodeParts(src, acct, c, out);
}

bool isExr(const uint8_t* h, size_t n) { return n >= 4 && std::memcmp(h, "\x76\x2f\x31\x01", 4) == 0; }

}  // namespace

const Decoder& exrDecoder() {
  static const FormatDecoder d("exr", isExr, decodeExr);
  return d;
}

}  // namespace glimm
