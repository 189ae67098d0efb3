#pragma once
// Readers over an open file and over a block of memory, and one that reports
// how far another has been read.
#include <memory>
#include <vector>

#include "imageio/decoder.h"

namespace glimm {

// Reads from a block of memory that outlives the reader.
class MemoryReader : public Reader {
 public:
  MemoryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t read(void* dst, size_t n) override;
  bool seek(uint64_t offset) override;
  uint64_t tell() const override { return pos_; }
  uint64_t size() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads from an open file descriptor, buffered; does not own the descriptor.
// Reads of a buffer's size or more go straight to the caller's memory.
class FileReader : public Reader {
 public:
  FileReader(int fd, uint64_t size);
  size_t read(void* dst, size_t n) override;
  bool seek(uint64_t offset) override;
  uint64_t tell() const override { return pos_; }
  uint64_t size() const override { return size_; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  int fd_;
  uint64_t size_;
  uint64_t pos_ = 0;
  std::unique_ptr<uint8_t[]> buf_;
  uint64_t bufStart_ = 0;  // file offset of buf_[0]
  size_t bufLen_ = 0;      // valid bytes in buf_
};

// Passes reads through to another reader and reports its position as the
// decode's input progress, at most once per kStep bytes read.
class ProgressReader : public Reader {
 public:
  ProgressReader(Reader& in, DecodeProgress& progress) : in_(in), progress_(progress) {}
  size_t read(void* dst, size_t n) override;
  bool seek(uint64_t offset) override { return in_.seek(offset); }
  uint64_t tell() const override { return in_.tell(); }
  uint64_t size() const override { return in_.size(); }

 private:
  static constexpr uint64_t kStep = 64 * 1024;
  Reader& in_;
  DecodeProgress& progress_;
  uint64_t nextReport_ = kStep;
};

// The data from the current position to its end, or its first `most` bytes,
// for libraries that decode from memory. Refused when it is larger than the
// image memory budget.
Error readAll(Reader& in, uint64_t most, std::vector<uint8_t>& out);

}  // namespace glimm
