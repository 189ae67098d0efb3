#include "imageio/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// Reads records up to the first image descriptor, remembering the transparent
// index of the graphics control extension that precedes it (-1 for none).
Error skipToFirstImage(GifFileType* gif, const Reader& in, int& transparent) {
  transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return gifError(gif->Error, in);
    if (type == IMAGE_DESC_RECORD_TYPE) return Error();
    if (type == TERMINATE_RECORD_TYPE) return Error("no image in file");
    if (type != EXTENSION_RECORD_TYPE) return Error("wrong record type");
    int code;
    GifByteType* block;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return gifError(gif->Error, in);
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
      GraphicsControlBlock gcb;
      if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_ERROR)
        return Error("invalid graphics control extension");
      transparent = gcb.TransparentColor;  // NO_TRANSPARENT_COLOR is -1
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

// The LZW minimum code size of the image descriptor at the reader's
// position, which is left where it was; 0 when the data ends first.
int peekCodeSize(Reader& in) {
  const uint64_t at = in.tell();
  uint8_t desc[9], size = 0;
  if (in.read(desc, 9) == 9) {
    const uint64_t table = desc[8] & 0x80 ? 3u << ((desc[8] & 7) + 1) : 0;
    if (!in.seek(at + 9 + table) || in.read(&size, 1) != 1) size = 0;
  }
  in.seek(at);
  return size;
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

Error readFrame(GifFileType* gif, Reader& in, Frame& f) {
  const int codeSize = peekCodeSize(in);
  if (codeSize >= GifLzw::kMinCodeSize && codeSize <= GifLzw::kMaxCodeSize) return readWideFrame(gif, in, codeSize, f);
  if (DGifGetImageDesc(gif) == GIF_ERROR) return gifError(gif->Error, in);
  const GifImageDesc& desc = gif->Image;
  f.left = desc.Left, f.top = desc.Top, f.width = desc.Width, f.height = desc.Height;
  f.interlace = desc.Interlace;
  f.table = tableOf(desc.ColorMap ? desc.ColorMap : gif->SColorMap);
  return Error();
}

// Only the first frame is read: records are walked up to the first image
// rather than slurping the file, so a long animation costs nothing extra.
// The output has the logical screen's size with the frame drawn at its
// offset and the rest transparent black. A frame reaching past the screen
// grows the output to hold it, so no stored pixel is lost. Only the
// frame's pixels are written: the rest of a large canvas is untouched
// fresh memory, so a huge screen costs what its frame holds (or is refused
// by the memory budget before any of it is touched).
Error decodeGif(Reader& in, Image& out, DecodeProgress&) {
  int code = 0;
  GifHandle gif(DGifOpen(&in, readFromReader, &code));
  if (!gif) return gifError(code, in);
  int transparent;
  if (Error e = skipToFirstImage(gif.get(), in, transparent)) return e;
  Frame f;
  if (Error e = readFrame(gif.get(), in, f)) return e;

  const int64_t left = f.left, top = f.top, fw = f.width, fh = f.height;
  int64_t w = std::max<int64_t>(gif->SWidth, left + fw);
  int64_t h = std::max<int64_t>(gif->SHeight, top + fh);
  if (Error e = allocateImage(out, w, h, true)) return e;

  std::vector<GifPixelType> bytes(f.wide ? 0 : static_cast<size_t>(fw));
  std::vector<uint16_t> line(static_cast<size_t>(fw));
  auto nextLine = [&]() -> Error {
    if (f.wide) {
      const int e = f.wide->line(line.data(), line.size());
      return e ? gifError(e, in) : Error();
    }
    if (DGifGetLine(gif.get(), bytes.data(), static_cast<int>(fw)) == GIF_ERROR) return gifError(gif->Error, in);
    std::copy(bytes.begin(), bytes.end(), line.begin());
    return Error();
  };
  // Interlaced frames store rows in four passes: every 8th from 0, every
  // 8th from 4, every 4th from 2, every 2nd from 1.
  static const int kStart[4] = {0, 4, 2, 1};
  static const int kStep[4] = {8, 8, 4, 2};
  const int64_t colours = static_cast<int64_t>(f.table.size());
  int passes = f.interlace ? 4 : 1;
  for (int p = 0; p < passes && fw > 0; ++p) {
    int64_t start = f.interlace ? kStart[p] : 0, step = f.interlace ? kStep[p] : 1;
    for (int64_t y = start; y < fh; y += step) {
      if (Error e = nextLine()) return e;
      uint8_t* dst = out.row(top + y) + left * 4;
      for (int64_t x = 0; x < fw; ++x, dst += 4) {
        int index = line[static_cast<size_t>(x)];
        if (index == transparent) continue;  // stays (0, 0, 0, 0), even past the table's end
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

}  // namespace

const Decoder& gifDecoder() {
  static const FormatDecoder d("gif", isGif, decodeGif);
  return d;
}

}  // namespace glimm
