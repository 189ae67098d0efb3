/*
 * Decodes headerless frames whose layout comes from the file name. decodeFrame rejects a bad name,
 * asks the memory budget, checks the file length against the frame size, counts the frames and
 * seeks to the one asked for. It then reads RGB straight into the raster, or reads YUV into planes
 * that planesToRaster converts. The helpers read one row at a time from the Reader, splitting
 * semi-planar and packed data into separate planes.
 */
#include "imageio/raw.h"

#include <cstring>
#include <vector>

#include "color/planes_rgb.h"
#include "imageio/yuv_planes.h"

namespace glimm {

namespace {

// Sample i of a row: two-byte samples are little-endian, so bytes 0x10, 0x02 give 0x0210.
uint16_t sampleAt(const uint8_t* b, size_t i, size_t bps) {
  return bps == 1 ? b[i] : static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}

// Two-byte samples are copied into the plane in the machine's byte order.
void putSample(Plane& p, size_t i, size_t bps, uint16_t v) {
  if (bps == 1)
    p.data.data()[i] = static_cast<uint8_t>(v);
  else
    std::memcpy(p.data.data() + 2 * i, &v, 2);
}

// p010: each sample moved from the top bits of its 16 down to the bottom.
void lowerHighBits(Plane& p, uint8_t bits) {
  // For 10 bits the shift is 6, so 0xFFC0 becomes 0x3FF.
  auto* s = reinterpret_cast<uint16_t*>(p.data.data());
  const size_t n = p.data.size() / 2;
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint16_t>(s[i] >> (16 - bits));
}

// NV12 and NV21: the chroma rows interleaved, taken apart a row at a time.
Error readInterleavedChroma(Reader& in, const RawLayout& l, Planes& p) {
  // cw is the chroma plane's width; each stored row holds 2 * cw samples, in pairs.
  const size_t bps = l.bytesPerSample(), cw = static_cast<size_t>(p.cb.width);
  std::vector<uint8_t> row(2 * cw * bps);
  // NV21 stores Cr before Cb in each pair, so the two targets swap.
  Plane& first = l.packing == RawPacking::NV21 ? p.cr : p.cb;
  Plane& second = l.packing == RawPacking::NV21 ? p.cb : p.cr;
  for (int64_t r = 0; r < p.cb.height; ++r) {
    if (in.read(row.data(), row.size()) != row.size()) return Error("unexpected end of data");
    const size_t at = static_cast<size_t>(r) * cw;
    for (size_t c = 0; c < cw; ++c) {
      uint16_t a = sampleAt(row.data(), 2 * c, bps), b = sampleAt(row.data(), 2 * c + 1, bps);
      // Chroma goes through putSample rather than lowerHighBits, so high-bit layouts are shifted
      // down here, sample by sample.
      if (l.highBits) a = static_cast<uint16_t>(a >> (16 - l.bits)), b = static_cast<uint16_t>(b >> (16 - l.bits));
      putSample(first, at + c, bps, a);
      putSample(second, at + c, bps, b);
    }
  }
  return Error();
}

// YUYV and UYVY: two pixels in four bytes, taken apart into 4:2:2 planes.
Error readPacked422(Reader& in, const RawLayout& l, Planes& p) {
  const size_t w = static_cast<size_t>(l.width);
  std::vector<uint8_t> row(2 * w);
  // Where Y0, Cb, Y1 and Cr sit in each group of four.
  const bool yFirst = l.packing == RawPacking::YUYV;
  // YUYV groups are Y0 Cb Y1 Cr, and UYVY groups are Cb Y0 Cr Y1; the width is even, so w / 2
  // groups fill a row.
  const size_t y0 = yFirst ? 0 : 1, cb = yFirst ? 1 : 0, y1 = yFirst ? 2 : 3, cr = yFirst ? 3 : 2;
  for (int64_t r = 0; r < l.height; ++r) {
    if (in.read(row.data(), row.size()) != row.size()) return Error("unexpected end of data");
    uint8_t* y = p.y.data.data() + static_cast<size_t>(r) * w;
    uint8_t* u = p.cb.data.data() + static_cast<size_t>(r) * (w / 2);
    uint8_t* v = p.cr.data.data() + static_cast<size_t>(r) * (w / 2);
    for (size_t k = 0; k < w / 2; ++k) {
      const uint8_t* g = row.data() + 4 * k;
      y[2 * k] = g[y0];
      y[2 * k + 1] = g[y1];
      u[k] = g[cb];
      v[k] = g[cr];
    }
  }
  return Error();
}

// Each raster pixel is R, G, B, 255; for BGR the first and third bytes swap.
Error readRgb(Reader& in, const RawLayout& l, Image& out) {
  std::vector<uint8_t> row(3 * static_cast<size_t>(l.width));
  const bool bgr = l.packing == RawPacking::BGR;
  for (int64_t r = 0; r < l.height; ++r) {
    if (in.read(row.data(), row.size()) != row.size()) return Error("unexpected end of data");
    uint8_t* px = out.row(r);
    for (int64_t x = 0; x < l.width; ++x, px += 4) {
      const uint8_t* s = row.data() + 3 * x;
      px[0] = s[bgr ? 2 : 0];
      px[1] = s[1];
      px[2] = s[bgr ? 0 : 2];
      px[3] = 255;
    }
  }
  return Error();
}

Error readYuv(Reader& in, const RawLayout& l, Image& out) {
  Planes& p = out.planes;
  // Packed 4:2:2 has no separate luma plane, so it takes its own path before any readPlane.
  if (l.packing == RawPacking::YUYV || l.packing == RawPacking::UYVY) return readPacked422(in, l, p);
  if (Error e = readPlane(in, p.y, l.bits)) return e;
  if (l.highBits) lowerHighBits(p.y, l.bits);
  // Grey data has only the luma plane.
  if (l.mono) return Error();
  if (l.packing != RawPacking::Planar) return readInterleavedChroma(in, l, p);
  if (Error e = readPlane(in, p.cb, l.bits)) return e;
  return readPlane(in, p.cr, l.bits);
}

// What the planes of a frame take beside its raster, a pixel.
double planeBytesPerPixel(const RawLayout& l) {
  // For example, 8-bit 4:2:0 gives 1 * (1 + 2/4) = 1.5 bytes a pixel; RGB keeps no planes, so it
  // gives 0.
  if (!l.yuv()) return 0;
  return static_cast<double>(l.bytesPerSample()) * (1 + (l.mono ? 0 : 2.0 / (1 << (l.shiftX + l.shiftY))));
}

}  // namespace

// A bad name is not an error here; it is kept and returned by every decode.
RawDecoder::RawDecoder(std::string_view path) : nameError_(parseRawName(path, layout_)) {}

Error RawDecoder::decode(Reader& in, Image& out, DecodeProgress& progress) const {
  FrameQuery q;
  return decodeFrame(in, out, q, progress);
}

Error RawDecoder::decodeFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress&) const {
  if (nameError_) return nameError_;
  const RawLayout& l = layout_;
  // The budget is asked before the size is looked at or anything is read.
  if (Error e = checkDecodeBudget(l.width, l.height, planeBytesPerPixel(l))) return e;
  const uint64_t size = in.size(), frame = l.frameBytes();
  if (size == 0) return Error("empty file");
  // Without a stated format the 4:2:0 layout is only assumed, so the length must divide into whole
  // frames.
  if (!l.formatStated && size % frame != 0)
    return Error("the name must give the format, as in " + std::string(kRawNameExample) + ": " + std::to_string(size) +
                 " bytes are not a whole number of " + l.text() + " frames");
  if (size < frame)
    return Error("file shorter than one frame: " + std::to_string(size) + " bytes, a " + l.text() + " frame takes " +
                 std::to_string(frame));
  q.count = static_cast<int64_t>(size / frame);
  // The delay is rounded to the nearest millisecond: 29.97 fps is 2997/100, and (100000 + 1498) /
  // 2997 gives 33.
  q.delayMs = l.rateNum > 0 ? (l.rateDen * 1000 + l.rateNum / 2) / l.rateNum : 0;
  // The count is set before the index check, so the caller still learns it from the error.
  if (q.index >= q.count) return noSuchFrame(q.index, q.count);

  q.frameRate = l.rateNum > 0 ? static_cast<double>(l.rateNum) / static_cast<double>(l.rateDen) : 0;
  if (!l.yuv()) {
    if (Error e = allocateImage(out, l.width, l.height)) return e;
  } else if (Error e = allocateFrame(out, l.width, l.height, l.bits, l.shiftX, l.shiftY, l.mono)) {
    return e;
  }
  out.samples.format = SampleFormat{static_cast<uint8_t>(l.mono ? 1 : 3), 8, SampleType::U8};
  // Frame k starts at k times the frame size, so only that frame is read.
  if (!in.seek(static_cast<uint64_t>(q.index) * frame)) return Error("unexpected end of data");
  if (!l.yuv()) {
    if (Error e = readRgb(in, l, out)) return e;
  } else {
    Planes& p = out.planes;
    p.fullRange = l.fullRange;
    p.matrix = guessedMatrix(l.height);
    if (Error e = readYuv(in, l, out)) return e;
    planesToRaster(p.matrix, p.fullRange, out);
  }
  // Bytes past the last whole frame are never decoded, only reported as damage.
  if (const uint64_t left = size % frame)
    out.meta.damage.note(std::to_string(left) + " bytes left over after " + std::to_string(q.count) +
                         " whole frames of " + std::to_string(frame) + " bytes");
  return Error();
}

}  // namespace glimm
