#include "imageio/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "imageio/decoder.h"
#include "imageio/reader.h"

namespace glimm {
namespace {

// The longest signature any decoder looks at: an ISO-BMFF file type box with
// its list of compatible brands.
constexpr size_t kHeadSize = 64;

// The system's reason for errno e, starting lower-case ("no such file or directory").
std::string systemReason(int e) {
  std::string s = std::strerror(e);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

LoadResult decodeFrom(Reader& in) {
  LoadResult r;
  uint8_t head[kHeadSize];
  size_t n = in.read(head, sizeof head);
  const Decoder* chosen = nullptr;
  for (const Decoder* d : decoders()) {
    if (d->matches(head, n)) {
      chosen = d;
      break;
    }
  }
  if (!chosen) {
    r.err = Error("image: unknown format");
    return r;
  }
  in.seek(0);
  try {
    r.err = chosen->decode(in, r.image);
  } catch (const std::bad_alloc&) {
    r.err = Error(std::string(chosen->name()) + ": out of memory");
  }
  if (r.err)
    r.image = Image();
  else
    r.format = chosen->name();
  return r;
}

}  // namespace

LoadResult loadImage(const std::string& path) {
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
    r = decodeFrom(reader);
  }
  close(fd);
  if (r.err) r.err = Error::wrap("unsupported or corrupt image: ", r.err);
  return r;
}

LoadResult decodeImage(const uint8_t* data, size_t size) {
  MemoryReader reader(data, size);
  return decodeFrom(reader);
}

}  // namespace glimm
