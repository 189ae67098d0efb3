#pragma once
// The ancillary PNG chunks libspng drops, found by following the chunks as
// it reads them: libspng skips a damaged ancillary chunk without a word, as
// libpng drops it with a warning, and the image is then named damaged.
#include <spng.h>

#include <cstddef>
#include <cstdint>

#include "base/metadata.h"

namespace glimm {

class ChunkWatch {
 public:
  // The bytes libspng read, in the order read, from the signature on.
  void follow(const uint8_t* data, size_t n);
  // Once the file is read to its end: each ancillary chunk dropped for a
  // wrong checksum, then each kind of chunk libspng parses that it kept fewer
  // of than the file holds with right checksums (their contents were
  // invalid).
  Damage dropped(spng_ctx* c) const;

 private:
  enum class Phase { Signature, Header, Data, Crc };
  static constexpr int kKinds = 14;  // kinds of chunk libspng parses (text chunks one kind)
  Phase phase_ = Phase::Signature;
  uint8_t buf_[8] = {};
  size_t filled_ = 0;
  uint8_t type_[4] = {};
  uint32_t left_ = 0;  // data bytes of the chunk still to come
  unsigned long crc_ = 0;
  Damage badCrc_;
  uint64_t sound_[kKinds] = {};  // chunks of each kind with right checksums
};

}  // namespace glimm
