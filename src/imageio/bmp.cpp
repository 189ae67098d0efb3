#include "imageio/bmp.h"

#include <string>

#include "imageio/dib.h"

namespace glimm {
namespace {

// A BMP file: a 14-byte file header giving the offset of the pixel data,
// then a bitmap header and colour table.
//
// The colour table is read as the header declares it even where it runs
// into the pixel data, as PIL reads it. A pixel data offset right at the end
// of the headers, which leaves no room at all for the table an indexed image
// needs, is taken as PIL takes it: the pixels follow the table. Either way
// the image is named damaged.
Error decodeBmp(Reader& in, Image& out, DecodeProgress&) {
  uint8_t fh[14];
  if (!in.seek(0) || in.read(fh, sizeof fh) != sizeof fh) return Error("file ends inside the file header");
  uint64_t offset = le32(fh + 10);
  DibInfo info;
  if (Error e = readDibInfo(in, sizeof fh, info)) return e;
  if (offset < info.paletteOffset)
    return Error("pixel data offset " + std::to_string(offset) + " lies inside the headers");
  if (offset >= in.size())
    return Error("pixel data offset " + std::to_string(offset) + " lies past the end of the file (" +
                 std::to_string(in.size()) + " bytes)");
  Palette palette;
  if (Error e = readPalette(in, info, in.size(), palette)) return e;
  const uint64_t tableEnd =
      info.paletteOffset + uint64_t{palette.count} * static_cast<uint64_t>(info.paletteEntryBytes);
  std::string damage;
  if (tableEnd > offset && offset == info.paletteOffset) {
    damage = "pixel data offset " + std::to_string(offset) + " leaves no room for the colour table of " +
             std::to_string(palette.count) + " entries: pixels read after the table";
    offset = tableEnd;
  } else if (tableEnd > offset) {
    damage = "colour table of " + std::to_string(palette.count) + " entries runs " + std::to_string(tableEnd - offset) +
             " bytes into the pixel data: read as the header declares";
  }
  if (Error e = readDibPixels(in, info, palette, offset, in.size(), out)) return e;
  if (!damage.empty()) out.meta.damage.note(damage);
  return Error();
}

bool isBmp(const uint8_t* h, size_t n) { return n >= 2 && h[0] == 'B' && h[1] == 'M'; }

}  // namespace

const Decoder& bmpDecoder() {
  static const FormatDecoder d("bmp", isBmp, decodeBmp);
  return d;
}

}  // namespace glimm
