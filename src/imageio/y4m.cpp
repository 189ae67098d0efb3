#include "imageio/y4m.h"

#include <cstring>
#include <string>
#include <string_view>

#include "color/planes_rgb.h"
#include "imageio/yuv_planes.h"

namespace glimm {
namespace {

constexpr std::string_view kMagic = "YUV4MPEG2 ";
constexpr std::string_view kFrame = "FRAME";
// A header line is a few dozen bytes; anything longer is not a stream header.
constexpr size_t kMaxLine = 4096;

// What a colour space tag names: subsampling, depth and chroma siting.
struct Layout {
  uint8_t shiftX = 1, shiftY = 1, bits = 8;
  bool mono = false;
  ChromaSiting siting = ChromaSiting::Center;
};

struct Stream {
  int64_t width = 0, height = 0;
  int64_t rateNum = 0, rateDen = 0;  // frames per second as num / den; 0 when not given
  Layout layout;
  bool fullRange = false;
  uint64_t firstFrame = 0;  // offset of the first FRAME line
  uint64_t payload = 0;     // the bytes of one frame's planes
};

// Reads the line at the reader's position up to its '\n' (not kept); false
// when the data ends first or the line is too long.
bool readLine(Reader& in, std::string& line) {
  line.clear();
  char buf[256];
  while (line.size() < kMaxLine) {
    const uint64_t at = in.tell();
    const size_t n = in.read(buf, sizeof buf);
    if (n == 0) return false;
    if (const void* nl = std::memchr(buf, '\n', n)) {
      const size_t k = static_cast<size_t>(static_cast<const char*>(nl) - buf);
      line.append(buf, k);
      in.seek(at + k + 1);
      return line.size() <= kMaxLine;
    }
    line.append(buf, n);
  }
  return false;
}

// A whole positive decimal number, at most 9 digits.
bool number(std::string_view s, int64_t& v) {
  if (s.empty() || s.size() > 9) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

Error colourSpace(std::string_view c, Layout& l) {
  struct Named {
    std::string_view tag;
    uint8_t shiftX, shiftY;
    ChromaSiting siting;
  };
  static constexpr Named kNamed[] = {
      {"420jpeg", 1, 1, ChromaSiting::Center}, {"420paldv", 1, 1, ChromaSiting::TopLeft},
      {"420mpeg2", 1, 1, ChromaSiting::Left},  {"420", 1, 1, ChromaSiting::Center},
      {"422", 1, 0, ChromaSiting::Left},       {"444", 0, 0, ChromaSiting::Unknown},
  };
  const std::string bad = "unsupported colour space C" + fileText(std::string(c), 40);
  if (c.starts_with("mono")) {
    l = Layout{0, 0, 8, true, ChromaSiting::Unknown};
    c.remove_prefix(4);
  } else {
    const Named* found = nullptr;
    for (const Named& n : kNamed) {
      if (c.starts_with(n.tag) && (!found || n.tag.size() > found->tag.size())) found = &n;
    }
    if (!found) return Error(bad);
    l = Layout{found->shiftX, found->shiftY, 8, false, found->siting};
    c.remove_prefix(found->tag.size());
    // Deeper forms are "420p10" and the like; only the plain 4:2:0 tags name a siting.
    if (!c.empty() && c[0] != 'p') return Error(bad);
    if (!c.empty()) c.remove_prefix(1);
    if (found->tag != "420" && found->tag != "422" && found->tag != "444" && !c.empty()) return Error(bad);
  }
  if (c.empty()) return Error();
  int64_t bits;
  if (!number(c, bits) || bits < 9 || bits > 16) return Error(bad);
  l.bits = static_cast<uint8_t>(bits);
  return Error();
}

Error parseHeader(Reader& in, Stream& s) {
  std::string line;
  if (!in.seek(0) || !readLine(in, line))
    return Error("header line not ended within " + std::to_string(kMaxLine) + " bytes");
  std::string_view rest(line);
  rest.remove_prefix(kMagic.size());
  while (!rest.empty()) {
    const size_t sp = rest.find(' ');
    const std::string_view tok = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    if (tok.empty()) continue;
    const std::string_view val = tok.substr(1);
    switch (tok[0]) {
      case 'W':
        if (!number(val, s.width) || s.width == 0) return Error("invalid width W" + fileText(std::string(val), 40));
        break;
      case 'H':
        if (!number(val, s.height) || s.height == 0) return Error("invalid height H" + fileText(std::string(val), 40));
        break;
      case 'F': {
        const size_t colon = val.find(':');
        if (colon == std::string_view::npos || !number(val.substr(0, colon), s.rateNum) ||
            !number(val.substr(colon + 1), s.rateDen))
          return Error("invalid frame rate F" + fileText(std::string(val), 40));
        break;
      }
      case 'I':
        // Fields are shown woven, as stored; the flag only has to be one of its values.
        if (val.size() != 1 || std::string_view("ptbm?").find(val[0]) == std::string_view::npos)
          return Error("invalid interlace flag I" + fileText(std::string(val), 40));
        break;
      case 'C':
        if (Error e = colourSpace(val, s.layout)) return e;
        break;
      case 'X':
        if (val == "COLORRANGE=FULL") s.fullRange = true;
        if (val == "COLORRANGE=LIMITED") s.fullRange = false;
        break;
      default: break;  // the pixel aspect (A) and tags of other tools
    }
  }
  if (s.width == 0 || s.height == 0) return Error("header without W and H");
  s.firstFrame = in.tell();
  const uint64_t bps = s.layout.bits > 8 ? 2 : 1;
  const uint64_t luma = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.height);
  const uint64_t cw = (static_cast<uint64_t>(s.width) + (1u << s.layout.shiftX) - 1) >> s.layout.shiftX;
  const uint64_t ch = (static_cast<uint64_t>(s.height) + (1u << s.layout.shiftY) - 1) >> s.layout.shiftY;
  s.payload = bps * (luma + (s.layout.mono ? 0 : 2 * cw * ch));
  return Error();
}

bool frameLine(Reader& in, uint64_t at) {
  std::string line;
  return in.seek(at) && readLine(in, line) && std::string_view(line).substr(0, kFrame.size()) == kFrame &&
         (line.size() == kFrame.size() || line[kFrame.size()] == ' ');
}

// Finds frame `index` and the file's frame count. Frames whose FRAME lines
// carry no parameters all have one length, so frame k sits at a known offset
// and the count follows from the file's size; where a FRAME line says more,
// the frames are walked one by one. `in` is left at the frame's planes.
Error seekFrame(Reader& in, const Stream& s, int64_t index, int64_t& count) {
  if (!frameLine(in, s.firstFrame)) return Error(in.tell() >= in.size() ? "no frame in file" : "missing FRAME line");
  const uint64_t stride = in.tell() - s.firstFrame + s.payload;
  const uint64_t body = in.size() - s.firstFrame;
  count = static_cast<int64_t>(body / stride);
  const uint64_t last = s.firstFrame + (static_cast<uint64_t>(count) - 1) * stride;
  if (count > 0 && frameLine(in, last) && in.tell() - last + s.payload == stride) {
    if (index >= count) return noSuchFrame(index, count);
    const uint64_t at = s.firstFrame + static_cast<uint64_t>(index) * stride;
    if (frameLine(in, at) && in.tell() - at + s.payload == stride) return Error();
  }
  // Walked: every FRAME line is read, whatever it carries.
  uint64_t pos = s.firstFrame, found = 0;
  count = 0;
  while (pos < in.size()) {
    if (!frameLine(in, pos)) return Error("missing FRAME line at offset " + std::to_string(pos));
    if (in.size() - in.tell() < s.payload) break;
    if (count == index) found = in.tell();
    ++count;
    pos = in.tell() + s.payload;
  }
  if (index >= count) return count == 0 ? Error("file ends inside frame 1") : noSuchFrame(index, count);
  in.seek(found);
  return Error();
}

// Frame q.index: its planes exactly as stored, and the raster converted
// from them with each chroma sample covering the luma samples it belongs to,
// under the matrix guessed from the height (yuv_planes.h).
Error decodeY4mFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress&) {
  Stream s;
  if (Error e = parseHeader(in, s)) return e;
  // Nothing is allocated for a frame the file cannot hold.
  if (s.firstFrame >= in.size()) return Error("no frame in file");
  if (s.payload > in.size() - s.firstFrame) return Error("file ends inside frame 1");
  const Layout& l = s.layout;
  if (Error e = allocateFrame(out, s.width, s.height, l.bits, l.shiftX, l.shiftY, l.mono)) return e;
  out.samples.format = SampleFormat{static_cast<uint8_t>(s.layout.mono ? 1 : 3), 8, SampleType::U8};
  if (Error e = seekFrame(in, s, q.index, q.count)) return e;
  q.delayMs = s.rateNum > 0 && s.rateDen > 0 ? (s.rateDen * 1000 + s.rateNum / 2) / s.rateNum : 0;
  q.frameRate = q.delayMs > 0 ? static_cast<double>(s.rateNum) / static_cast<double>(s.rateDen) : 0;

  Planes& p = out.planes;
  p.fullRange = s.fullRange;
  p.matrix = guessedMatrix(s.height);
  p.siting = l.siting;
  if (Error e = readPlane(in, p.y, l.bits)) return e;
  if (!l.mono) {
    if (Error e = readPlane(in, p.cb, l.bits)) return e;
    if (Error e = readPlane(in, p.cr, l.bits)) return e;
  }
  planesToRaster(p.matrix, p.fullRange, out);
  return Error();
}

Error decodeY4m(Reader& in, Image& out, DecodeProgress& progress) {
  FrameQuery q;
  return decodeY4mFrame(in, out, q, progress);
}

bool isY4m(const uint8_t* h, size_t n) {
  return n >= kMagic.size() && std::memcmp(h, kMagic.data(), kMagic.size()) == 0;
}

}  // namespace

const Decoder& y4mDecoder() {
  static const FormatDecoder d("y4m", isY4m, decodeY4m, decodeY4mFrame);
  return d;
}

}  // namespace glimm
