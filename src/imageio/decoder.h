#pragma once
// The decoder interface: one implementation per format, each in its own file,
// tried in a fixed order by the signature at the start of the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/image.h"

namespace glimm {

// A byte source for decoders: an open file or a block of memory.
class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to n bytes at the current position; returns how many were read
  // (fewer only at the end of the data or on an I/O error).
  virtual size_t read(void* dst, size_t n) = 0;
  // Moves to an absolute offset; false when it lies past the end.
  virtual bool seek(uint64_t offset) = 0;
  virtual uint64_t tell() const = 0;
  virtual uint64_t size() const = 0;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual const char* name() const = 0;  // the short format name
  // Whether the first n bytes of the data carry this format's signature.
  virtual bool matches(const uint8_t* head, size_t n) const = 0;
  // Decodes the first image from `in` (positioned at offset 0) into `out`.
  virtual Error decode(Reader& in, Image& out) const = 0;
};

// Every decoder, in the order their signatures are tried.
const std::vector<const Decoder*>& decoders();

}  // namespace glimm
