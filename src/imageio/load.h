#pragma once
// Loading an image file: the format is chosen by the file's leading bytes;
// only headerless files, which have none to go by, are read as their names
// say (raw.h), and only when no format takes them by their bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/image.h"
#include "base/progress.h"
#include "imageio/decoder.h"

namespace glimm {

struct LoadResult {
  Image image;         // empty on failure
  std::string format;  // the decoder's name ("bmp", "png", "webp", ...); empty on failure
  Error err;
};

// Opens, decodes and closes the file at `path`. Errors: "cannot open file: "
// around the open error, "unsupported or corrupt image: " around the decoder's
// error ("image: unknown format" when no signature matches and the name is
// not a headerless file's). When given,
// `progress` follows the decode from 0 to 1; it may be read from another thread.
LoadResult loadImage(const std::string& path, Progress* progress = nullptr);

// Decodes an image held in memory (the decoder's error, not wrapped).
LoadResult decodeImage(const uint8_t* data, size_t size, Progress* progress = nullptr);

// As loadImage and decodeImage, for frame q.index of the file (decoder.h:
// FrameQuery), whose count and delay are filled in.
LoadResult loadFrame(const std::string& path, FrameQuery& q, Progress* progress = nullptr);
LoadResult decodeFrame(const uint8_t* data, size_t size, FrameQuery& q, Progress* progress = nullptr);

}  // namespace glimm
