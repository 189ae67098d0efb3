#pragma once
// Headerless YUV, grey and RGB files (format name "raw YUV"), laid out as
// their names say (raw_name.h). Such data has no signature: the loader
// tries this decoder last, for names with one of rawExts(), once no decoder
// has taken the file by its leading bytes.
//
// Frame k is read from k times the frame's size, alone, so a file of any
// length opens at once and steps at the cost of one frame. Its planes are
// kept as Y4M's are, at their depth (semi-planar and packed layouts are
// taken apart into planes), and the raster is made from them under the
// matrix guessed from the height, in limited range (full for the yuvj
// formats). Bytes after the last whole frame are never shown; they are
// named as damage. A file whose length is not a whole number of frames of
// the assumed 4:2:0 layout, or shorter than one frame, is refused, and the
// memory budget is asked before anything is read.
#include <string_view>

#include "imageio/decoder.h"
#include "imageio/raw_name.h"

namespace glimm {

class RawDecoder final : public Decoder {
 public:
  // For the file at `path`, whose name is read here.
  explicit RawDecoder(std::string_view path);
  const char* name() const override { return "raw YUV"; }
  bool matches(const uint8_t*, size_t) const override { return false; }
  Error decode(Reader& in, Image& out, DecodeProgress& progress) const override;
  Error decodeFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress& progress) const override;

 private:
  RawLayout layout_;
  Error nameError_;
};

}  // namespace glimm
