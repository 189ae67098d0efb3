#include "imageio/bmp.h"

#include <string>

#include "imageio/dib.h"

namespace glimm {
namespace {

// A BMP file: a 14-byte file header giving the offset of the pixel data,
// then a bitmap header and colour table.
Error decodeBmp(Reader& in, Image& out, DecodeProgress&) {
  uint8_t fh[14];
  if (!in.seek(0) || in.read(fh, sizeof fh) != sizeof fh) return Error("file ends inside the file header");
  const uint64_t offset = le32(fh + 10);
  DibInfo info;
  if (Error e = readDibInfo(in, sizeof fh, info)) return e;
  if (offset < info.paletteOffset)
    return Error("pixel data offset " + std::to_string(offset) + " lies inside the headers");
  if (offset >= in.size())
    return Error("pixel data offset " + std::to_string(offset) + " lies past the end of the file (" +
                 std::to_string(in.size()) + " bytes)");
  Palette palette;
  if (Error e = readPalette(in, info, offset, palette)) return e;
  return readDibPixels(in, info, palette, offset, in.size(), out);
}

bool isBmp(const uint8_t* h, size_t n) { return n >= 2 && h[0] == 'B' && h[1] == 'M'; }

}  // namespace

const Decoder& bmpDecoder() {
  static const FormatDecoder d("bmp", isBmp, decodeBmp);
  return d;
}

}  // namespace glimm
