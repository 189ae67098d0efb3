#include "imageio/exr.h"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <openexr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color/exposure.h"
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

// The channels shown, in the order the samples hold them.
struct Channels {
  int count = 0;
  const char* names[4] = {};
  SampleType type = SampleType::F32;
  bool fileAlpha = false;
};

// From the channels of the reader that writes the pixels.
Error chooseChannels(const Imf::ChannelList& list, Channels& out) {
  const bool rgb = list.findChannel("R") && list.findChannel("G") && list.findChannel("B");
  if (!rgb && !list.findChannel("Y")) {
    std::string names;
    for (auto i = list.begin(); i != list.end() && names.size() < 200; ++i)
      names += std::string(names.empty() ? "" : ", ") + fileText(i.name());
    return Error("no R, G, B or Y channels (the file has " + (names.empty() ? std::string("none") : names) + ")");
  }
  static const char* const kRgba[] = {"R", "G", "B", "A"};
  static const char* const kYa[] = {"Y", "A"};
  const char* const* wanted = rgb ? kRgba : kYa;
  out.fileAlpha = list.findChannel("A") != nullptr;
  out.count = (rgb ? 3 : 1) + (out.fileAlpha ? 1 : 0);
  int types = 0;  // a bit per pixel type seen
  Imf::PixelType type = Imf::FLOAT;
  for (int i = 0; i < out.count; ++i) {
    const Imf::Channel* c = list.findChannel(wanted[i]);
    if (c->xSampling != 1 || c->ySampling != 1) return Error("subsampled channels are not supported");
    out.names[i] = wanted[i];
    types |= 1 << c->type;
    type = c->type;
  }
  // One sample type for all: the channels' own when they agree, else float.
  if (types & (types - 1)) type = Imf::FLOAT;
  out.type = type == Imf::HALF ? SampleType::F16 : type == Imf::UINT ? SampleType::U32 : SampleType::F32;
  return Error();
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

// The rows of the display window that have data, a band at a time: straight
// into the samples when the data's columns all lie in the display window,
// else into a band of its own whose visible part is copied. Every slice is
// checked against the buffer it points into before the library writes.
class PixelReader {
 public:
  static constexpr int64_t kBandRows = 64;

  PixelReader(Imf::InputFile& file, const Channels& ch, Image& out)
      : file_(file),
        ch_(ch),
        data_(boxOf(file.header().dataWindow())),
        display_(boxOf(file.header().displayWindow())),
        out_(out) {
    channels_ = out.samples.format.channels;
    bps_ = out.samples.format.bytesPerSample();
    pixelBytes_ = channels_ * bps_;
  }

  Error read() {
    const int64_t y0 = std::max(data_.min.y, display_.min.y), y1 = std::min(data_.max.y, display_.max.y);
    const int64_t x0 = std::max(data_.min.x, display_.min.x), x1 = std::min(data_.max.x, display_.max.x);
    if (y0 > y1 || x0 > x1) return Error();
    const size_t rowBytes = static_cast<size_t>(out_.width) * pixelBytes_;
    uint8_t* const samples = out_.samples.data.data();
    if (data_.min.x >= display_.min.x && data_.max.x <= display_.max.x) {
      uint8_t* at = samples + static_cast<size_t>(y0 - display_.min.y) * rowBytes +
                    static_cast<size_t>(data_.min.x - display_.min.x) * pixelBytes_;
      if (Error e = setFrameBuffer(samples, out_.samples.data.size(), at, y0, y1 - y0 + 1, rowBytes)) return e;
      file_.readPixels(static_cast<int>(y0), static_cast<int>(y1));
      return Error();
    }
    // As many rows as are read at once, and left uninitialised: the library
    // writes what is read, and a wide window of few rows costs only those.
    const size_t width = static_cast<size_t>(spanOf(data_.min.x, data_.max.x));
    const int64_t bandRows = std::min(kBandRows, y1 - y0 + 1);
    const size_t bandBytes = width * static_cast<size_t>(bandRows) * pixelBytes_;
    const std::unique_ptr<uint8_t[]> band(new uint8_t[bandBytes]);
    for (int64_t y = y0; y <= y1; y += bandRows) {
      const int64_t last = std::min(y1, y + bandRows - 1);
      if (Error e = setFrameBuffer(band.get(), bandBytes, band.get(), y, last - y + 1, width * pixelBytes_)) return e;
      file_.readPixels(static_cast<int>(y), static_cast<int>(last));
      for (int64_t r = y; r <= last; ++r) {
        uint8_t* d = samples + static_cast<size_t>(r - display_.min.y) * rowBytes +
                     static_cast<size_t>(x0 - display_.min.x) * pixelBytes_;
        const uint8_t* s =
            band.get() + (static_cast<size_t>(r - y) * width + static_cast<size_t>(x0 - data_.min.x)) * pixelBytes_;
        std::memcpy(d, s, static_cast<size_t>(x1 - x0 + 1) * pixelBytes_);
      }
    }
    return Error();
  }

 private:
  // Slices for rows [y, y + rows) of the data window's columns, the first
  // pixel at `at` in the `bytes` bytes at `buffer`. An alpha the file lacks
  // reads as the fill value: opaque.
  Error setFrameBuffer(uint8_t* buffer, size_t bytes, uint8_t* at, int64_t y, int64_t rows, size_t rowBytes) {
    const SampleType t = out_.samples.format.type;
    const Imf::PixelType type = t == SampleType::F16 ? Imf::HALF : t == SampleType::U32 ? Imf::UINT : Imf::FLOAT;
    const double one = type == Imf::UINT ? 4294967295.0 : 1.0;
    const Imath::V2i origin(data_.min.x, static_cast<int>(y));
    const int64_t width = spanOf(data_.min.x, data_.max.x);
    Imf::FrameBuffer fb;
    for (size_t k = 0; k < channels_; ++k) {
      if (!sliceInside(buffer, bytes, at + k * bps_, width, rows, pixelBytes_, rowBytes, bps_))
        return Error("the file's windows do not agree with its pixels");
      const char* name = k < static_cast<size_t>(ch_.count) ? ch_.names[k] : "A";
      fb.insert(name, Imf::Slice::Make(type, at + k * bps_, origin, width, rows, pixelBytes_, rowBytes, 1, 1, one));
    }
    file_.setFrameBuffer(fb);
    return Error();
  }

  Imf::InputFile& file_;
  const Channels& ch_;
  exr_attr_box2i_t data_, display_;
  Image& out_;
  size_t channels_, bps_, pixelBytes_;
};

// The bytes of one pixel over all of the file's channels.
uint64_t fileBytesPerPixel(const exr_attr_chlist_t& list) {
  uint64_t n = 0;
  for (int i = 0; i < list.num_channels; ++i) n += list.entries[i].pixel_type == EXR_PIXEL_HALF ? 2 : 4;
  return n;
}

// The raster of uint samples, where they were written: each one's high byte.
void rasterFromUints(Image& img) {
  const int ch = img.samples.format.channels;
  const Rect w = img.writtenPart();
  for (int64_t y = w.y; y < w.y + w.height; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(w.x);
    const auto* s = reinterpret_cast<const uint32_t*>(img.samples.data.data()) + at * static_cast<size_t>(ch);
    uint8_t* d = img.pixels.data() + at * 4;
    for (int64_t x = 0; x < w.width; ++x, s += ch, d += 4) {
      const bool grey = ch <= 2;
      d[0] = static_cast<uint8_t>(s[0] >> 24);
      d[1] = static_cast<uint8_t>(s[grey ? 0 : 1] >> 24);
      d[2] = static_cast<uint8_t>(s[grey ? 0 : 2] >> 24);
      d[3] = ch == 2 || ch == 4 ? static_cast<uint8_t>(s[ch - 1] >> 24) : 255;
    }
  }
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

// The bytes of the image for these windows and channels, of its samples'
// format (the alpha a partly covered display window adds included), and
// whether the data covers the display window.
struct Shape {
  int64_t width = 0, height = 0;
  bool covered = false;
  SampleFormat format;
};

Error shapeOf(const exr_attr_box2i_t& data, const exr_attr_box2i_t& display, const Channels& ch, Shape& out) {
  out.width = spanOf(display.min.x, display.max.x), out.height = spanOf(display.min.y, display.max.y);
  out.covered = data.min.x <= display.min.x && data.min.y <= display.min.y && data.max.x >= display.max.x &&
                data.max.y >= display.max.y;
  if (!out.covered && out.width > 0 && out.height > 0) {
    const uint64_t dataPixels = uint64_t(std::max<int64_t>(spanOf(data.min.x, data.max.x), 0)) *
                                uint64_t(std::max<int64_t>(spanOf(data.min.y, data.max.y), 0));
    if (uint64_t(out.width) * uint64_t(out.height) > std::max(dataPixels * kDisplayPerDataPixel, kFreeDisplayPixels))
      return Error("display window " + std::to_string(out.width) + "x" + std::to_string(out.height) +
                   " too large for its data window");
  }
  const int channels = ch.count + (out.covered || ch.fileAlpha ? 0 : 1);
  out.format =
      SampleFormat{static_cast<uint8_t>(channels), static_cast<uint8_t>(ch.type == SampleType::F16 ? 16 : 32), ch.type};
  return Error();
}

// What the readers hold beside the image, from the header as the core
// library read it (the same attributes as the other reader's, as none is
// given twice): refused unless it fits what the image leaves of the budget.
Error checkWorkingMemory(exr_context_t ctx, const Source& src, const exr_attr_chlist_t& list,
                         const exr_attr_box2i_t& data, exr_storage_t storage, int32_t chunks, const Shape& shape,
                         uint64_t left) {
  // The reader keeps a band of lines, or a row of tiles, of every channel,
  // and its decompressor as much again.
  int32_t perChunk = 1;
  uint32_t tileWidth = 1, tileHeight = 1;
  if (storage == EXR_STORAGE_TILED) {
    exr_tile_level_mode_t levels;
    exr_tile_round_mode_t round;
    if (exr_result_t r = exr_get_tile_descriptor(ctx, 0, &tileWidth, &tileHeight, &levels, &round))
      return failure(src, r);
  } else if (exr_result_t r = exr_get_scanlines_per_chunk(ctx, 0, &perChunk)) {
    return failure(src, r);
  }
  const uint64_t rows = uint64_t(std::max<int64_t>(spanOf(data.min.y, data.max.y), 0));
  const uint64_t lines = std::max<uint64_t>(
      {uint64_t(std::max(perChunk, 1)), tileHeight, std::min<uint64_t>(rows, PixelReader::kBandRows)});
  const uint64_t columns =
      std::max<uint64_t>(uint64_t(std::max<int64_t>(spanOf(data.min.x, data.max.x), 1)), tileWidth);
  const uint64_t band =
      columns * lines * (3 * fileBytesPerPixel(list) + shape.format.channels * shape.format.bytesPerSample());
  // Its tables: two words a row of the data window (each row's bytes and
  // place in its chunk) and one a chunk (its offset).
  const uint64_t tables = kTableBytesPerRow * rows + kTableBytesPerChunk * uint64_t(chunks);
  // A band far beyond what the file's data could fill is refused whatever
  // the budget: the reader decodes whole lines of the data window, however
  // little of them shows.
  if (band > kFreeBandBytes + kBandBytesPerFileByte * src.in->size())
    return Error("the data window is " + std::to_string(columns) + " pixels wide: reading it takes " +
                 std::to_string(band) + " bytes at a time, more than a file of " + std::to_string(src.in->size()) +
                 " bytes can hold");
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

Error decodeParts(Source& src, Accounting& acct, Context& c, Image& out) {
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = onError;
  init.alloc_fn = countedAlloc;
  init.free_fn = countedFree;
  init.user_data = &src;
  init.read_fn = readAt;
  init.size_fn = sizeOf;
  if (exr_result_t r = exr_start_read(&c.ctx, "exr", &init)) return failure(src, r);
  exr_context_t ctx = c.ctx;
  exr_storage_t storage;
  if (exr_result_t r = exr_get_storage(ctx, 0, &storage)) return failure(src, r);
  if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED) return Error("deep images are not supported");
  const exr_attr_chlist_t* list = nullptr;
  if (exr_result_t r = exr_get_channels(ctx, 0, &list)) return failure(src, r);
  exr_attr_box2i_t data, display;
  if (exr_result_t r = exr_get_data_window(ctx, 0, &data)) return failure(src, r);
  if (exr_result_t r = exr_get_display_window(ctx, 0, &display)) return failure(src, r);
  // Every chunk has its offset in the file's table: a table the file cannot
  // hold means a header that lies.
  int32_t chunks = 0;
  if (exr_result_t r = exr_get_chunk_count(ctx, 0, &chunks)) return failure(src, r);
  if (chunks < 0 || uint64_t(chunks) * 8 > src.in->size())
    return Error("the file is shorter than its table of " + std::to_string(chunks) + " chunks: it is truncated");

  // The image and the readers' memory, checked before the reader that
  // writes the pixels is opened, which allocates its tables at once.
  Channels ch;
  {
    Imf::ChannelList names;
    for (int i = 0; i < list->num_channels; ++i) {
      const exr_attr_chlist_entry_t& e = list->entries[i];
      names.insert(e.name.str, Imf::Channel(e.pixel_type == EXR_PIXEL_HALF   ? Imf::HALF
                                            : e.pixel_type == EXR_PIXEL_UINT ? Imf::UINT
                                                                             : Imf::FLOAT,
                                            e.x_sampling, e.y_sampling));
    }
    if (Error e = chooseChannels(names, ch)) return e;
  }
  Shape shape;
  if (Error e = shapeOf(data, display, ch, shape)) return e;
  if (Error e = checkDecodeBudget(shape.width, shape.height, 0, shape.format)) return e;
  const uint64_t limit = imageMemoryLimit();
  const uint64_t imageBytes =
      uint64_t(shape.width) * uint64_t(shape.height) *
      (4 + (shape.format.type == SampleType::U8 ? 0 : shape.format.channels * shape.format.bytesPerSample()));
  const uint64_t left = limit > imageBytes + acct.used ? limit - imageBytes - acct.used : 0;
  if (Error e = checkWorkingMemory(ctx, src, *list, data, storage, chunks, shape, left)) return e;
  // From here the library's working memory shares what the image left.
  acct.limit = limit > imageBytes ? limit - imageBytes : 0;

  try {
    if (!src.in->seek(0)) return Error("unexpected end of file");
    Stream stream(*src.in);
    Imf::InputFile file(stream, 0);
    // Sizes and offsets from the reader that writes.
    const exr_attr_box2i_t fileData = boxOf(file.header().dataWindow());
    const exr_attr_box2i_t fileDisplay = boxOf(file.header().displayWindow());
    if (Error e = chooseChannels(file.header().channels(), ch)) return e;
    if (Error e = shapeOf(fileData, fileDisplay, ch, shape)) return e;
    // Pixels no data covers stay zero, transparent black, and are never
    // touched: a window the data leaves mostly empty costs no memory for it.
    if (Error e = allocateImage(out, shape.width, shape.height, !shape.covered)) return e;
    if (Error e = allocateSamples(out, shape.format, !shape.covered)) return e;
    if (!shape.covered)
      out.written = Rect{int64_t{fileData.min.x} - fileDisplay.min.x, int64_t{fileData.min.y} - fileDisplay.min.y,
                         spanOf(fileData.min.x, fileData.max.x), spanOf(fileData.min.y, fileData.max.y)};
    if (Error e = PixelReader(file, ch, out).read()) return e;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return libraryError(e.what());
  }
  if (ch.type == SampleType::U32)
    rasterFromUints(out);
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
