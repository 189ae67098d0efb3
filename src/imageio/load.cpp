#include "imageio/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "imageio/decoder.h"
#include "imageio/raw.h"
#include "imageio/reader.h"

namespace glimm {
namespace {

// A plain decode when q is null, else frame q->index. The decoder is the
// one whose signature the leading bytes match; a file named as headerless
// (`path` has one of rawExts) that none takes, or whose decoder fails, is
// read as its name says.
LoadResult decodeFrom(Reader& in, Progress* progress, FrameQuery* q, std::string_view path = {}) {
  LoadResult r;
  uint8_t head[kSignatureLength];
  size_t n = in.read(head, sizeof head);
  const Decoder* chosen = nullptr;
  for (const Decoder* d : decoders()) {
    if (d->matches(head, n)) {
      chosen = d;
      break;
    }
  }
  DecodeProgress done(progress);
  const auto run = [&](const Decoder& d) {
    in.seek(0);
    ProgressReader reader(in, done);
    r.err = q ? decodeFrameWith(d, reader, r.image, *q, done) : decodeWith(d, reader, r.image, done);
    if (!r.err) {
      r.format = d.name();
      if (progress) progress->Set(1);
    }
  };
  if (chosen) run(*chosen);
  if ((!chosen || r.err) && isRawName(path)) run(RawDecoder(path));
  if (!chosen && !isRawName(path)) r.err = Error("image: unknown format");
  return r;
}

LoadResult openAndDecode(const std::string& path, Progress* progress, FrameQuery* q) {
  // Non-blocking so that a FIFO without a writer cannot hang the open; it has
  // no effect on regular files.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int e = errno;
    LoadResult r;
    r.err = Error::wrap("cannot open file: ", Error("open " + path + ": " + systemReason(e)));
    return r;
  }
  // Only regular files are read: a directory, pipe or device yields no bytes
  // and so no matching signature.
  struct stat st;
  uint64_t size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  LoadResult r;
  {
    FileReader reader(fd, size);
    r = decodeFrom(reader, progress, q, path);
  }
  close(fd);
  if (r.err) r.err = Error::wrap("unsupported or corrupt image: ", r.err);
  return r;
}

}  // namespace

LoadResult loadImage(const std::string& path, Progress* progress) { return openAndDecode(path, progress, nullptr); }

LoadResult loadFrame(const std::string& path, FrameQuery& q, Progress* progress) {
  return openAndDecode(path, progress, &q);
}

LoadResult decodeImage(const uint8_t* data, size_t size, Progress* progress) {
  MemoryReader reader(data, size);
  return decodeFrom(reader, progress, nullptr);
}

LoadResult decodeFrame(const uint8_t* data, size_t size, FrameQuery& q, Progress* progress) {
  MemoryReader reader(data, size);
  return decodeFrom(reader, progress, &q);
}

}  // namespace glimm
