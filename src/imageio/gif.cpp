#include "imageio/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gifError(gif->Error, in);

  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) return Error("no color table");
  int64_t left = desc.Left, top = desc.Top, fw = desc.Width, fh = desc.Height;
  int64_t w = std::max<int64_t>(gif->SWidth, left + fw);
  int64_t h = std::max<int64_t>(gif->SHeight, top + fh);
  if (Error e = allocateImage(out, w, h, true)) return e;

  std::vector<GifPixelType> line(static_cast<size_t>(fw));
  // Interlaced frames store rows in four passes: every 8th from 0, every
  // 8th from 4, every 4th from 2, every 2nd from 1.
  static const int kStart[4] = {0, 4, 2, 1};
  static const int kStep[4] = {8, 8, 4, 2};
  int passes = desc.Interlace ? 4 : 1;
  for (int p = 0; p < passes && fw > 0; ++p) {
    int64_t start = desc.Interlace ? kStart[p] : 0, step = desc.Interlace ? kStep[p] : 1;
    for (int64_t y = start; y < fh; y += step) {
      if (DGifGetLine(gif.get(), line.data(), static_cast<int>(fw)) == GIF_ERROR) return gifError(gif->Error, in);
      uint8_t* dst = out.row(top + y) + left * 4;
      for (int64_t x = 0; x < fw; ++x, dst += 4) {
        int index = line[static_cast<size_t>(x)];
        if (index == transparent) continue;  // stays (0, 0, 0, 0), even past the table's end
        if (index >= map->ColorCount)
          return Error("invalid pixel value " + std::to_string(index) + " for a color table of " +
                       std::to_string(map->ColorCount));
        const GifColorType& c = map->Colors[index];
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
