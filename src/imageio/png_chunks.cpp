/*
 * Finds the ancillary PNG chunks that libspng drops by reading the same bytes it reads.
 * ChunkWatch::follow takes every read in order. It steps through the signature and then each
 * chunk's length and type, running a zlib CRC over the type and data of ancillary chunks only. At
 * each CRC it either notes a mismatch or counts a sound chunk of a kind libspng parses. dropped
 * then compares those counts with what libspng's getters report, so it is meaningful only after
 * decoding has reached IEND.
 */
#include "imageio/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "base/error.h"

namespace glimm {
namespace {

constexpr uint8_t kSignatureBytes = 8;

// PNG stores chunk lengths and CRCs big-endian.
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// The chunk kinds libspng parses, in kind order; text chunks of all three
// kinds count as one.
constexpr std::string_view kKindNames[] = {"iCCP", "sRGB", "gAMA", "cHRM", "eXIf", "tRNS", "bKGD",
                                           "hIST", "pHYs", "sBIT", "tIME", "oFFs", "sPLT", "tEXt"};

// The index into kKindNames, sound_ and keptByLibrary's cases; any other type gives -1 and is not
// counted.
int kindOf(const uint8_t* type) {
  const std::string_view t(reinterpret_cast<const char*>(type), 4);
  if (t == "zTXt" || t == "iTXt") return 13;
  for (size_t k = 0; k < std::size(kKindNames); ++k)
    if (kKindNames[k] == t) return static_cast<int>(k);
  return -1;
}

// How many chunks of each kind libspng kept.
uint64_t keptByLibrary(spng_ctx* c, int kind) {
  // Each call runs one getter, so one shared buffer serves whichever output it needs.
  union {
    spng_iccp iccp;
    spng_chrm_int chrm;
    spng_exif exif;
    spng_trns trns;
    spng_bkgd bkgd;
    spng_hist hist;
    spng_phys phys;
    spng_sbit sbit;
    spng_time time;
    spng_offs offs;
  } u;
  uint8_t intent = 0;
  uint32_t n = 0;
  // Single-instance kinds yield 0 or 1; sPLT and text yield the count libspng reports in n.
  switch (kind) {
    case 0: return spng_get_iccp(c, &u.iccp) == 0;
    case 1: return spng_get_srgb(c, &intent) == 0;
    case 2: return spng_get_gama_int(c, &n) == 0;
    case 3: return spng_get_chrm_int(c, &u.chrm) == 0;
    case 4: return spng_get_exif(c, &u.exif) == 0;
    case 5: return spng_get_trns(c, &u.trns) == 0;
    case 6: return spng_get_bkgd(c, &u.bkgd) == 0;
    case 7: return spng_get_hist(c, &u.hist) == 0;
    case 8: return spng_get_phys(c, &u.phys) == 0;
    case 9: return spng_get_sbit(c, &u.sbit) == 0;
    case 10: return spng_get_time(c, &u.time) == 0;
    case 11: return spng_get_offs(c, &u.offs) == 0;
    case 12: return spng_get_splt(c, nullptr, &n) == 0 ? n : 0;
    default: return spng_get_text(c, nullptr, &n) == 0 ? n : 0;
  }
}

}  // namespace

void ChunkWatch::follow(const uint8_t* data, size_t n) {
  while (n > 0) {
    if (phase_ == Phase::Data) {
      const size_t take = std::min<size_t>(left_, n);
      // Bit 5 of the first type byte (lower case) marks an ancillary chunk.
      if (type_[0] & 0x20) crc_ = crc32(crc_, data, static_cast<uInt>(take));  // only ancillary chunks
      data += take, n -= take;
      left_ -= static_cast<uint32_t>(take);
      if (left_ == 0) phase_ = Phase::Crc;
      continue;
    }
    // The signature is 8 bytes, a header is length plus type (8), and a CRC is 4.
    const size_t want = phase_ == Phase::Signature ? kSignatureBytes : phase_ == Phase::Header ? 8 : 4;
    const size_t take = std::min(want - filled_, n);
    std::memcpy(buf_ + filled_, data, take);
    filled_ += take, data += take, n -= take;
    // A partial field stays in buf_ until the next call completes it.
    if (filled_ < want) return;
    filled_ = 0;
    if (phase_ == Phase::Header) {
      left_ = be32(buf_);
      std::memcpy(type_, buf_ + 4, 4);
      crc_ = crc32(0, type_, 4);
      // A zero-length chunk goes straight to its CRC.
      phase_ = left_ > 0 ? Phase::Data : Phase::Crc;
      continue;
    }
    if (phase_ == Phase::Crc && (type_[0] & 0x20)) {
      const int kind = kindOf(type_);
      if (be32(buf_) != crc_) {
        badCrc_.note(fileText(std::string_view(reinterpret_cast<const char*>(type_), 4)) +
                     " chunk dropped (CRC error)");
      } else if (kind >= 0) {
        sound_[kind]++;
      }
    }
    // The signature also ends here, and so does a critical chunk's CRC, which goes unchecked.
    phase_ = Phase::Header;
  }
}

Damage ChunkWatch::dropped(spng_ctx* c) const {
  Damage d = badCrc_;
  // For example, two sound tEXt chunks against one text entry kept give one note.
  for (int k = 0; k < kKinds; ++k)
    if (sound_[k] > 0 && keptByLibrary(c, k) < sound_[k])
      d.note(std::string(kKindNames[k]) + " chunk dropped (invalid)");
  return d;
}

}  // namespace glimm
