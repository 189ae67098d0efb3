/*
 * Walks the raw OpenEXR headers through the Reader: the magic and version words, then attributes
 * as name, type name, little-endian 32-bit size and that many bytes, each header ending at an
 * empty name. Only the "chlist" attribute named "channels" is looked into, its entries counted
 * over all parts against kMaxExrChannels; every other value is passed by seeking. A multi-part
 * file's headers run on until an empty one.
 */
#include "imageio/exr_header.h"

#include <cstring>
#include <set>
#include <string>

namespace glimm {
namespace {

// The version word's bit saying headers follow one after another until an empty header.
constexpr uint32_t kMultiPartFlag = 0x1000;
// The longest name either reader takes, its terminator included.
constexpr size_t kLongestName = 256;

bool readU8(Reader& in, uint8_t& v) { return in.read(&v, 1) == 1; }

bool readI32(Reader& in, int32_t& v) {
  uint8_t b[4];
  if (in.read(b, 4) != 4) return false;
  v = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
  return true;
}

// A NUL-terminated name of at most `longest` bytes; false when the data
// ends or the name runs on.
bool readName(Reader& in, size_t longest, std::string& name) {
  name.clear();
  for (uint8_t c; readU8(in, c);) {
    if (c == 0) return true;
    // With longest 256, a name of 255 bytes is taken and a 256th byte before the terminator
    // refuses it.
    if (name.size() + 1 >= longest) return false;
    name.push_back(static_cast<char>(c));
  }
  return false;
}

// Counts the entries of a channel list of `size` bytes at the reader.
Error countChannels(Reader& in, int32_t size, int64_t& channels) {
  // The caller has checked size is non-negative and within the bytes left, so end lies inside the
  // data.
  const uint64_t end = in.tell() + static_cast<uint64_t>(size);
  std::string name;
  for (;;) {
    if (!readName(in, kLongestName, name) || in.tell() > end) return Error("damaged channel list in the header");
    if (name.empty()) break;
    if (++channels > kMaxExrChannels)
      return Error("too many channels: more than " + std::to_string(kMaxExrChannels) + " are not read");
    // Each entry's fixed 16 bytes after its name are stepped over unread.
    if (!in.seek(in.tell() + 16) || in.tell() > end) return Error("damaged channel list in the header");
  }
  if (!in.seek(end)) return Error("the header ends early");
  return Error();
}

}  // namespace

Error scanExrHeaders(Reader& in) {
  int32_t magic = 0, version = 0;
  if (!in.seek(0) || !readI32(in, magic) || !readI32(in, version)) return Error("the header ends early");
  const auto flags = static_cast<uint32_t>(version);
  const bool multiPart = flags & kMultiPartFlag;
  int64_t channels = 0;
  for (int part = 0;; ++part) {
    std::set<std::string> seen;
    std::string name, type;
    for (;;) {
      if (!readName(in, kLongestName, name)) return Error("the header ends early or holds a name too long");
      if (name.empty()) break;
      int32_t size = 0;
      if (!readName(in, kLongestName, type) || !readI32(in, size)) return Error("the header ends early");
      // Checked before any seek, so a negative or oversized value stops here.
      if (size < 0 || static_cast<uint64_t>(size) > in.size() - in.tell())
        return Error("attribute \"" + name + "\" is larger than the file");
      if (name == "channels" && type == "chlist") {
        if (Error e = countChannels(in, size, channels)) return e;
      } else if (!in.seek(in.tell() + static_cast<uint64_t>(size))) {
        return Error("the header ends early");
      }
      // seen holds one header's names, so a name repeated in another part is allowed.
      if (!seen.insert(name).second)
        return Error("the header gives attribute \"" + name + "\" twice; it is ambiguous which one holds");
    }
    // One header, or headers up to an empty one.
    if (!multiPart || seen.empty()) break;
  }
  return Error();
}

}  // namespace glimm
