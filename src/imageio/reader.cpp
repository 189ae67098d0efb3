/*
 * Reads bytes from a block of memory, from a file descriptor through a 64 KiB buffer, or through
 * another reader while reporting progress; readAll loads what remains of a reader into a vector.
 * FileReader answers small reads from its buffer and refills it at the current position, while
 * larger reads go straight to the caller. Both readers stop at their stated size, so a short count
 * means the end or an error.
 */
#include "imageio/reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace glimm {

size_t MemoryReader::read(void* dst, size_t n) {
  // seek never lets pos_ pass size_, so this subtraction cannot wrap.
  size_t k = std::min(n, size_ - pos_);
  if (k) std::memcpy(dst, data_ + pos_, k);
  pos_ += k;
  return k;
}

bool MemoryReader::seek(uint64_t offset) {
  if (offset > size_) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

FileReader::FileReader(int fd, uint64_t size) : fd_(fd), size_(size) {}

namespace {

// pread until n bytes, the end of the file or an error; returns the count.
size_t preadFully(int fd, uint8_t* dst, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, dst + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

}  // namespace

size_t FileReader::read(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  // Clamped to the size given at construction, so bytes the file gains later are never read.
  n = static_cast<size_t>(std::min<uint64_t>(n, size_ - pos_));
  size_t done = 0;
  while (done < n) {
    if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) {
      size_t off = static_cast<size_t>(pos_ - bufStart_);
      size_t k = std::min(n - done, bufLen_ - off);
      std::memcpy(out + done, buf_.get() + off, k);
      done += k;
      pos_ += k;
      continue;
    }
    size_t want = n - done;
    // A 100 KiB request with nothing buffered skips the buffer, which keeps its old bytes and
    // offset.
    if (want >= kBufferSize) {
      size_t k = preadFully(fd_, out + done, want, pos_);
      done += k;
      pos_ += k;
      break;
    }
    if (!buf_) buf_.reset(new uint8_t[kBufferSize]);
    bufStart_ = pos_;
    bufLen_ = preadFully(fd_, buf_.get(), static_cast<size_t>(std::min<uint64_t>(kBufferSize, size_ - pos_)), pos_);
    // Nothing read at the refill means the end or an error; without this break the loop would
    // never end.
    if (bufLen_ == 0) break;
  }
  return done;
}

size_t ProgressReader::read(void* dst, size_t n) {
  size_t k = in_.read(dst, n);
  uint64_t pos = in_.tell();
  if (pos >= nextReport_) {
    progress_.input(pos, in_.size());
    nextReport_ = pos + kStep;
  }
  return k;
}

bool FileReader::seek(uint64_t offset) {
  if (offset > size_) return false;
  pos_ = offset;
  return true;
}

Error readAll(Reader& in, uint64_t most, std::vector<uint8_t>& out) {
  // The inner min turns a position past the end into zero bytes remaining instead of wrapping.
  uint64_t n = std::min(in.size() - std::min(in.tell(), in.size()), most);
  if (n > imageMemoryLimit() || n > SIZE_MAX) return Error("file too large: " + std::to_string(n) + " bytes");
  out.resize(static_cast<size_t>(n));
  if (in.read(out.data(), out.size()) != out.size()) return Error("read error");
  return Error();
}

}  // namespace glimm
