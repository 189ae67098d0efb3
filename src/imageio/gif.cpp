#include "imageio/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imageio/canvas.h"
#include "imageio/gif_lzw.h"

namespace glimm {
namespace {

int readFromReader(GifFileType* gif, GifByteType* dst, int n) {
  if (n <= 0) return 0;
  return static_cast<int>(static_cast<Reader*>(gif->UserData)->read(dst, static_cast<size_t>(n)));
}

// giflib reports a short read under several codes (a missing screen
// descriptor, a failed read, a defective image); when the data ran out, the
// truthful cause is that it ended too soon.
Error gifError(int code, const Reader& in) {
  if (code == D_GIF_ERR_READ_FAILED || in.tell() >= in.size()) return Error("unexpected end of data");
  const char* text = GifErrorString(code);
  return Error(lowerFirst(text ? text : "decoding failed"));
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int ignored;
    DGifCloseFile(g, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// What the graphics control extension before a frame says about it.
struct Control {
  int transparent = -1;  // NO_TRANSPARENT_COLOR
  int disposal = DISPOSAL_UNSPECIFIED;
  int64_t delayMs = 0;
};

// Reads records up to the next image descriptor, with the control of the
// frame it starts; false at the trailer.
Error nextImage(GifFileType* gif, const Reader& in, Control& control, bool& found) {
  control = Control();
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return gifError(gif->Error, in);
    if (type == IMAGE_DESC_RECORD_TYPE) {
      found = true;
      return Error();
    }
    if (type == TERMINATE_RECORD_TYPE) {
      found = false;
      return Error();
    }
    if (type != EXTENSION_RECORD_TYPE) return Error("wrong record type");
    int code;
    GifByteType* block;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return gifError(gif->Error, in);
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
      GraphicsControlBlock gcb;
      if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_ERROR)
        return Error("invalid graphics control extension");
      control.transparent = gcb.TransparentColor;
      control.disposal = gcb.DisposalMode;
      control.delayMs = int64_t{gcb.DelayTime} * 10;
    }
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return gifError(gif->Error, in);
    }
  }
}

bool isGif(const uint8_t* h, size_t n) {
  return n >= 6 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0);
}

// A frame with no colour table at all, local or global, shows each index as
// that level of grey, as PIL does: every index stays distinct.
std::vector<GifColorType> greyTable() {
  std::vector<GifColorType> t(256);
  for (int i = 0; i < 256; ++i)
    t[static_cast<size_t>(i)] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
  return t;
}

std::vector<GifColorType> tableOf(const ColorMapObject* map) {
  if (!map) return greyTable();
  return std::vector<GifColorType>(map->Colors, map->Colors + map->ColorCount);
}

// The first frame's placement and colours, and where its indices come from.
struct Frame {
  int64_t left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  std::vector<GifColorType> table;
  std::unique_ptr<GifLzw> wide;  // set when the frame's codes are wider than giflib takes
};

// The image descriptor at the reader's position, which is left where it
// was: the frame's rectangle and its LZW minimum code size; the size 0 when
// the data ends first.
struct Peek {
  Rect rect;
  int codeSize = 0;
};

Peek peekFrame(Reader& in) {
  const uint64_t at = in.tell();
  uint8_t desc[9], size = 0;
  Peek p;
  if (in.read(desc, 9) == 9) {
    auto word = [&](int i) { return int64_t{desc[i]} | int64_t{desc[i + 1]} << 8; };
    p.rect = Rect{word(0), word(2), word(4), word(6)};
    const uint64_t table = desc[8] & 0x80 ? 3u << ((desc[8] & 7) + 1) : 0;
    if (!in.seek(at + 9 + table) || in.read(&size, 1) != 1) size = 0;
  }
  p.codeSize = size;
  in.seek(at);
  return p;
}

// Reads the image descriptor, its local table and the code size itself, for
// a frame giflib refuses; `in` is then at the frame's data.
Error readWideFrame(GifFileType* gif, Reader& in, int codeSize, Frame& f) {
  uint8_t desc[9];
  if (in.read(desc, 9) != 9) return Error("unexpected end of data");
  auto word = [&](int i) { return int64_t{desc[i]} | int64_t{desc[i + 1]} << 8; };
  f.left = word(0), f.top = word(2), f.width = word(4), f.height = word(6);
  f.interlace = desc[8] & 0x40;
  if (desc[8] & 0x80) {
    std::vector<uint8_t> local(size_t{3} << ((desc[8] & 7) + 1));
    if (in.read(local.data(), local.size()) != local.size()) return Error("unexpected end of data");
    for (size_t i = 0; i < local.size(); i += 3) f.table.push_back({local[i], local[i + 1], local[i + 2]});
  } else {
    f.table = tableOf(gif->SColorMap);
  }
  uint8_t size;
  if (in.read(&size, 1) != 1) return Error("unexpected end of data");
  f.wide = std::make_unique<GifLzw>(in, codeSize);
  return Error();
}

// Frames whose codes giflib does not take, and frames reaching past the
// canvas (whose hidden pixels are skipped code by code), are read here.
Error readFrame(GifFileType* gif, Reader& in, const Image& canvas, int64_t index, Frame& f) {
  const Peek p = peekFrame(in);
  if (p.codeSize > GifLzw::kMaxCodeSize)
    return Error("frame " + std::to_string(index + 1) + " gives an LZW code size of " + std::to_string(p.codeSize) +
                 ", above the largest GIF allows (11): the file is damaged");
  const bool clipped =
      index > 0 && (p.rect.x + p.rect.width > canvas.width || p.rect.y + p.rect.height > canvas.height);
  if (p.codeSize > GifLzw::kGiflibMaxCodeSize || (clipped && p.codeSize >= GifLzw::kMinCodeSize))
    return readWideFrame(gif, in, p.codeSize, f);
  if (DGifGetImageDesc(gif) == GIF_ERROR) return gifError(gif->Error, in);
  const GifImageDesc& desc = gif->Image;
  f.left = desc.Left, f.top = desc.Top, f.width = desc.Width, f.height = desc.Height;
  f.interlace = desc.Interlace;
  f.table = tableOf(desc.ColorMap ? desc.ColorMap : gif->SColorMap);
  return Error();
}

// Walks a frame's data sub-blocks from `dataAt` (after the code size) to
// their terminator, leaving `in` after it.
Error skipSubBlocks(Reader& in, uint64_t dataAt) {
  uint64_t pos = dataAt;
  for (;;) {
    uint8_t size;
    if (!in.seek(pos) || in.read(&size, 1) != 1) return Error("unexpected end of data");
    pos += 1 + size;
    if (size == 0) return Error();
  }
}

// Reads frame f's pixels (the lines giflib or the wide reader gives) and
// draws those that are not transparent onto the canvas, clipped to it. The
// wide reader skips what lies outside the canvas, and stops after the last
// row on it: a frame far larger than its canvas costs what it shows.
Error drawFrame(GifFileType* gif, Reader& in, Frame& f, int transparent, Image& out) {
  const int64_t fw = f.width, fh = f.height;
  const int64_t x0 = f.left, x1 = std::min(f.left + fw, out.width);
  const int64_t shown = x1 > x0 ? std::clamp<int64_t>(out.height - f.top, 0, fh) : 0;  // rows on the canvas
  const size_t columns = static_cast<size_t>(std::max<int64_t>(x1 - x0, 0));
  std::vector<GifPixelType> bytes(f.wide ? 0 : static_cast<size_t>(fw));
  std::vector<uint16_t> line(f.wide ? columns : static_cast<size_t>(fw));
  auto nextLine = [&](bool wanted) -> Error {
    if (f.wide) {
      int e = wanted ? f.wide->line(line.data(), columns) : 0;
      if (!e) e = f.wide->skip(static_cast<size_t>(fw) - (wanted ? columns : 0));
      return e ? gifError(e, in) : Error();
    }
    if (DGifGetLine(gif, bytes.data(), static_cast<int>(fw)) == GIF_ERROR) return gifError(gif->Error, in);
    std::copy(bytes.begin(), bytes.end(), line.begin());
    return Error();
  };
  // Interlaced frames store rows in four passes: every 8th from 0, every
  // 8th from 4, every 4th from 2, every 2nd from 1.
  static const int kStart[4] = {0, 4, 2, 1};
  static const int kStep[4] = {8, 8, 4, 2};
  const int64_t colours = static_cast<int64_t>(f.table.size());
  int64_t left = shown;  // rows on the canvas still to come
  int passes = f.interlace ? 4 : 1;
  for (int p = 0; p < passes && fw > 0; ++p) {
    int64_t start = f.interlace ? kStart[p] : 0, step = f.interlace ? kStep[p] : 1;
    for (int64_t y = start; y < fh; y += step) {
      if (f.wide && left == 0) return Error();  // the caller walks past the rest
      const bool wanted = y < shown;
      if (Error e = nextLine(wanted)) return e;
      if (!wanted) continue;
      --left;
      uint8_t* dst = out.row(f.top + y) + x0 * 4;
      for (int64_t x = x0; x < x1; ++x, dst += 4) {
        int index = line[static_cast<size_t>(x - x0)];
        if (index == transparent) continue;  // stays as it was, even past the table's end
        if (index >= colours)
          return Error("invalid pixel value " + std::to_string(index) + " for a color table of " +
                       std::to_string(colours));
        const GifColorType& c = f.table[static_cast<size_t>(index)];
        dst[0] = c.Red;
        dst[1] = c.Green;
        dst[2] = c.Blue;
        dst[3] = 255;
      }
    }
  }
  return Error();
}

// Passes over a frame's pixels without decoding them.
Error skipFrame(GifFileType* gif, Reader& in, Frame& f, uint64_t dataAt) {
  if (f.wide) return skipSubBlocks(in, dataAt);
  int codeSize;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return gifError(gif->Error, in);
  while (block) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return gifError(gif->Error, in);
  }
  return Error();
}

// The rows of r's part of the canvas, r clipped to it: cleared, or copied
// out and back, which is all a disposal touches.
template <typename Fn>
void eachRow(Image& out, const Rect& r, Fn fn) {
  const Rect c = r.clippedTo(out.width, out.height);
  for (int64_t y = c.y; y < c.y + c.height; ++y) fn(out.row(y) + c.x * 4, static_cast<size_t>(c.width) * 4);
}

void clearRect(Image& out, const Rect& r) {
  eachRow(out, r, [](uint8_t* row, size_t n) { std::memset(row, 0, n); });
}

void saveRect(Image& out, const Rect& r, std::vector<uint8_t>& saved) {
  saved.clear();
  eachRow(out, r, [&](uint8_t* row, size_t n) { saved.insert(saved.end(), row, row + n); });
}

void restoreRect(Image& out, const Rect& r, const std::vector<uint8_t>& saved) {
  size_t at = 0;
  eachRow(out, r, [&](uint8_t* row, size_t n) {
    std::memcpy(row, saved.data() + at, n);
    at += n;
  });
}

// Frame q.index composited as the format says: each frame drawn over the
// canvas the one before left, after that one's disposal (none: kept;
// background: its rectangle cleared to transparent; previous: the canvas as
// it was before it). The canvas is the logical screen, grown to hold the
// first frame (the one a plain decode shows); later frames are clipped to
// it. Records are walked only as far as needed, and only drawn pixels are
// written, so a huge screen costs what its frames hold (or is refused by
// the memory budget before any of it is touched). Given the frame before as
// q.before, the pixels of the frames before are skipped. With `count`, the
// rest of the records are walked (their pixels skipped) to count the frames.
Error compose(Reader& in, Image& out, FrameQuery& q, bool count, DecodeProgress& progress) {
  int code = 0;
  GifHandle gif(DGifOpen(&in, readFromReader, &code));
  if (!gif) return gifError(code, in);
  const int64_t want = q.index;
  std::vector<uint8_t> saved;  // what the last frame disposed to "previous" covers, before it
  Rect lastRect;
  int lastDisposal = DISPOSAL_UNSPECIFIED;  // the frame before the current one
  bool resumed = false;
  int64_t index = 0;
  for (;; ++index) {
    const bool counting = index > want;
    Control control;
    bool found = false;
    if (Error e = nextImage(gif.get(), in, control, found)) {
      if (counting) break;  // the first fault ends the count
      return e;
    }
    if (!found) {
      if (counting) break;
      return index == 0 ? Error("no image in file") : noSuchFrame(want, index);
    }
    Frame f;
    if (Error e = readFrame(gif.get(), in, out, index, f)) {
      if (counting) break;
      return e;
    }
    const uint64_t dataAt = in.tell();
    if (index == 0) {
      const int64_t w = std::max<int64_t>(gif->SWidth, f.left + f.width);
      const int64_t h = std::max<int64_t>(gif->SHeight, f.top + f.height);
      if (Error e = allocateImage(out, w, h, true)) return e;
      out.written = Rect();  // grown by each frame drawn
      resumed = want > 0 && q.before && q.before->width == w && q.before->height == h;
    }
    const bool draw = !counting && (index == want || !resumed) && f.width > 0 && f.height > 0;
    if (index == want && resumed) {
      // The frame before as shown; its disposal to "previous" needs the
      // canvas under it, which is gone: start again from the first frame.
      if (lastDisposal == DISPOSE_PREVIOUS) {
        q.before = nullptr;
        gif.reset();
        if (!in.seek(0)) return Error("read error");
        return compose(in, out, q, count, progress);
      }
      copyCanvas(*q.before, out);
    }
    if (!counting && index > 0 && (index == want || !resumed)) {
      if (lastDisposal == DISPOSE_BACKGROUND) clearRect(out, lastRect);
      if (lastDisposal == DISPOSE_PREVIOUS) restoreRect(out, lastRect, saved);
    }
    const Rect rect{f.left, f.top, f.width, f.height};
    if (!counting && !resumed && index < want && control.disposal == DISPOSE_PREVIOUS) saveRect(out, rect, saved);
    if (draw) out.written = out.written.unitedWith(rect.clippedTo(out.width, out.height));
    Error e = draw ? drawFrame(gif.get(), in, f, control.transparent, out) : skipFrame(gif.get(), in, f, dataAt);
    if (!e && draw && f.wide) e = skipSubBlocks(in, dataAt);
    if (e) {
      if (counting) break;
      return e;
    }
    lastRect = rect;
    lastDisposal = control.disposal;
    if (index == want) {
      q.delayMs = control.delayMs;
      if (!count) return Error();
    }
  }
  q.count = index;
  return Error();
}

Error decodeGifFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress& progress) {
  return compose(in, out, q, q.count <= 0, progress);
}

Error decodeGif(Reader& in, Image& out, DecodeProgress& progress) {
  FrameQuery q;
  return compose(in, out, q, false, progress);
}

}  // namespace

const Decoder& gifDecoder() {
  static const FormatDecoder d("gif", isGif, decodeGif, decodeGifFrame);
  return d;
}

}  // namespace glimm
