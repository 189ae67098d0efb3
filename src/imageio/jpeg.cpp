#include "imageio/jpeg.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "imageio/exif.h"

// The post-processing controller as libjpeg's private jpegint.h lays it out
// (unchanged since libjpeg 6; the header is not installed). Only its second
// method is replaced, to see each row group of decoded samples on its way to
// upsampling and colour conversion.
struct jpeg_d_post_controller {
  void (*start_pass)(j_decompress_ptr, int);
  void (*post_process_data)(j_decompress_ptr, JSAMPIMAGE, JDIMENSION*, JDIMENSION, JSAMPARRAY, JDIMENSION*, JDIMENSION);
};

namespace glimm {
namespace {

constexpr size_t kInputBufferSize = 64 * 1024;

// Each progressive scan is a pass over every coefficient of the image, so a
// small file of many scans costs far more than its data; libjpeg-turbo
// advises refusing more than this many for untrusted input.
constexpr int kMaxScans = 500;

// Where data is lost libjpeg fills the rest of the scan (or of the restart
// interval) with zero coefficients, which costs a decode of the rest however
// little data is left. So only an image its file could have coded is
// filled: Huffman coding needs two bits for the least 8x8 block, so a byte
// codes at most 256 pixels. Images of up to 4 megapixels may be filled
// whatever their file's size: with the coefficients a progressive file
// keeps and the planes, that stays within 64 MiB.
constexpr uint64_t kPixelsPerByte = 256;
constexpr uint64_t kFilledFloor = uint64_t{4} << 20;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  std::string text;
  bool mayFill = false;      // lost data may be filled in (see kPixelsPerByte)
  Damage* damage = nullptr;  // where the warnings that name damage go
};

// Ends the decode with the error text already in the error manager. Nothing
// with a destructor may be alive in the frames this jumps over.
[[noreturn]] void leave(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// Ends the decode with the library's message (first letter lowered unless it
// starts an acronym: "JPEG datastream ..."). Running out of the memory the
// budget leaves for coefficients is the image being too large.
[[noreturn]] void fail(j_common_ptr cinfo) {
  {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (err->pub.msg_code == JERR_NO_BACKING_STORE) {
      err->text = "image too large: " + std::to_string(d->image_width) + "x" + std::to_string(d->image_height) +
                  " pixels need more memory than is available";
    } else {
      char buf[JMSG_LENGTH_MAX];
      cinfo->err->format_message(cinfo, buf);
      err->text = lowerFirst(buf);
    }
  }
  leave(cinfo);
}

// A file libjpeg decodes to its end with only warnings is shown as libjpeg
// decodes it, as djpeg and other viewers show it. Warnings that data was lost
// (the rest of a scan or restart interval then comes out flat grey) end the
// decode when the image is too large to fill in for its file. Warnings of
// damage are kept: the first one's text ("Corrupt JPEG data: " left out) and
// a count of the rest, which costs nothing however many blocks warn. Those
// about oddities (an unknown JFIF revision or Adobe transform, odd scan
// parameters from old encoders) are not damage and are ignored.
void emitMessage(j_common_ptr cinfo, int level) {
  if (level != -1) return;  // trace messages
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->pub.num_warnings++;
  switch (err->pub.msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_JPEG_EOF:
      if (!err->mayFill) fail(cinfo);
      break;
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_BOGUS_ICC: break;
    default: return;
  }
  Damage& damage = *err->damage;
  if (!damage.empty()) {
    damage.more++;
    return;
  }
  char buf[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, buf);
  std::string_view text = buf;
  constexpr std::string_view kCorrupt = "Corrupt JPEG data: ";
  if (text.substr(0, kCorrupt.size()) == kCorrupt) text.remove_prefix(kCorrupt.size());
  damage.note(lowerFirst(std::string(text)));
}

// Feeds the library from a Reader. Data that ends inside the headers is an
// error. Once the image data has begun, the end is met as libjpeg's own
// source meets it: with a warning and a fake end-of-image marker, the rest
// filled in; unless the image may not be filled in (kPixelsPerByte), when it
// is an error at once.
struct Source {
  jpeg_source_mgr pub;
  Reader* in;
  bool fillEnd = false;
  JOCTET buf[kInputBufferSize];
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  size_t n = src->in->read(src->buf, sizeof src->buf);
  if (n == 0) {
    if (!src->fillEnd) ERREXIT(cinfo, JERR_INPUT_EOF);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buf[0] = 0xFF;
    src->buf[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buf;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (count <= 0) return;
  auto n = static_cast<size_t>(count);
  if (n <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
    return;
  }
  n -= src->pub.bytes_in_buffer;
  src->pub.bytes_in_buffer = 0;
  if (!src->in->seek(src->in->tell() + n)) {
    src->in->seek(src->in->size());
    fillInputBuffer(cinfo);
  }
}

void termSource(j_decompress_ptr) {}

// Bytes left to read: the buffer's and the reader's.
uint64_t bytesLeft(const Source& src) { return src.pub.bytes_in_buffer + (src.in->size() - src.in->tell()); }

// The byte `i` places past the source's current position; -1 past the end.
int peek(Source& src, size_t i) {
  if (i < src.pub.bytes_in_buffer) return src.pub.next_input_byte[i];
  const uint64_t at = src.in->tell();
  uint8_t b;
  const bool ok = src.in->seek(at + (i - src.pub.bytes_in_buffer)) && src.in->read(&b, 1) == 1;
  src.in->seek(at);
  return ok ? b : -1;
}

// Unlike Huffman data, arithmetic-coded data may run into the next marker
// before its scan is done: the decoder then feeds itself zeros up to the
// scan's end, which for a damaged file can be billions of blocks. Whether
// the marker really starts what may follow a scan is knowable at once: a
// restart or end-of-image marker, or a segment that fits in the data left.
// Anything else fails now with the error reading that marker would give.
void checkMarkerInScan(j_decompress_ptr cinfo, Source& src) {
  const int m = cinfo->unread_marker;
  if ((m >= 0xD0 && m <= 0xD7) || m == 0xD9 || m == 0x01) return;  // RSTn, EOI, TEM: no segment
  const bool segment =
      (m >= 0xC0 && m <= 0xCF && m != 0xC8) || (m >= 0xDA && m <= 0xDD) || (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
  if (!segment) ERREXIT1(cinfo, JERR_UNKNOWN_MARKER, m);
  const int hi = peek(src, 0), lo = peek(src, 1);
  if (hi < 0 || lo < 0 || static_cast<uint64_t>(hi << 8 | lo) > bytesLeft(src)) ERREXIT(cinfo, JERR_INPUT_EOF);
}

// What a pass over the whole data finds: the start-of-scan markers and
// whether an end-of-image marker is there at all. Entropy-coded data never
// holds a byte 0xFF followed by either code, so the count is exact (scans of
// an embedded thumbnail aside).
struct Markers {
  int scans = 0;
  bool end = false;
};

Markers scanMarkers(Reader& in) {
  Markers m;
  const uint64_t at = in.tell();
  in.seek(0);
  auto buf = std::make_unique<uint8_t[]>(kInputBufferSize);
  bool afterFF = false;
  for (size_t n; (n = in.read(buf.get(), kInputBufferSize)) > 0;) {
    for (size_t i = 0; i < n; i++) {
      const uint8_t b = buf[i];
      if (afterFF) {
        m.scans += b == 0xDA;
        m.end = m.end || b == 0xD9;
      }
      afterFF = b == 0xFF;
    }
  }
  in.seek(at);
  return m;
}

// The library calls its progress monitor before each step of reading input
// (an iMCU row of a scan, or the markers between scans): the one place to
// see, mid-scan, that arithmetic-coded data has run into a marker.
struct Monitor {
  jpeg_progress_mgr pub;
  Source* src;
  int checkedScan = 0;  // the scan whose early marker was checked
};

void monitorProgress(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* m = reinterpret_cast<Monitor*>(common->progress);
  const bool inScan = cinfo->input_iMCU_row > 0 && cinfo->input_iMCU_row < cinfo->total_iMCU_rows;
  if (cinfo->arith_code && inScan && cinfo->unread_marker && m->checkedScan != cinfo->input_scan_number) {
    m->checkedScan = cinfo->input_scan_number;
    checkMarkerInScan(cinfo, *m->src);
  }
}

// Converts a row of decoded CMYK in place to RGBA. CMYK JPEGs come from
// Adobe software, which stores the samples inverted (255 = no ink); YCCK is
// turned into that same CMYK by the library. Files without the Adobe marker
// are read the same way, as other decoders (PIL, ImageMagick, browsers) do.
// With c, m, y, k the stored "no ink" amounts:
//   R = round(c*k/255), G = round(m*k/255), B = round(y*k/255), A = 255.
void cmykToRgba(JSAMPLE* p, JDIMENSION width) {
  auto mul = [](unsigned a, unsigned b) { return static_cast<JSAMPLE>((a * b + 127) / 255); };
  for (JDIMENSION x = 0; x < width; x++, p += 4) {
    unsigned k = p[3];
    p[0] = mul(p[0], k);
    p[1] = mul(p[1], k);
    p[2] = mul(p[2], k);
    p[3] = 255;
  }
}

// The Y'CbCr layout the planes can hold: luma at full resolution, both chroma
// components alike at full or half resolution each way. Other samplings
// (4:1:1, thirds, luma subsampled) keep no planes.
struct PlaneLayout {
  bool ok = false;
  bool monochrome = false;
  uint8_t shiftX = 0, shiftY = 0;
};

PlaneLayout planeLayout(const jpeg_decompress_struct& cinfo) {
  PlaneLayout l;
  const jpeg_component_info* c = cinfo.comp_info;
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1) {
    l.ok = l.monochrome = true;
    return l;
  }
  if (cinfo.jpeg_color_space != JCS_YCbCr || cinfo.num_components != 3) return l;
  const int mh = cinfo.max_h_samp_factor, mv = cinfo.max_v_samp_factor;
  if (c[0].h_samp_factor != mh || c[0].v_samp_factor != mv) return l;
  if (c[1].h_samp_factor != c[2].h_samp_factor || c[1].v_samp_factor != c[2].v_samp_factor) return l;
  auto shift = [](int full, int part, uint8_t& s) {
    if (part == full) return s = 0, true;
    if (part * 2 == full) return s = 1, true;
    return false;
  };
  l.ok = shift(mh, c[1].h_samp_factor, l.shiftX) && shift(mv, c[1].v_samp_factor, l.shiftY);
  return l;
}

// Copies the decoded samples into the planes as they pass to the upsampler:
// the library's own raster comes out exactly as without the copy, and the
// planes hold what its raw-data output would give. Row groups go to the
// post-processor in order, each offered until consumed; the one at the
// counter is copied the first time it is offered.
struct PlaneTap {
  decltype(jpeg_d_post_controller::post_process_data) next;
  Planes* planes;
  JDIMENSION copied = 0;    // row groups copied
  JDIMENSION consumed = 0;  // row groups the post-processor has taken
};

void copyRowGroup(j_decompress_ptr cinfo, JSAMPIMAGE in, JDIMENSION at, JDIMENSION group, Planes& planes) {
  Plane* targets[3] = {&planes.y, &planes.cb, &planes.cr};
  for (int ci = 0; ci < (planes.monochrome ? 1 : 3); ++ci) {
    const jpeg_component_info& c = cinfo->comp_info[ci];
    const JDIMENSION rows = static_cast<JDIMENSION>(c.v_samp_factor * c.DCT_scaled_size / cinfo->min_DCT_scaled_size);
    Plane& p = *targets[ci];
    for (JDIMENSION r = 0; r < rows; ++r) {
      const int64_t y = static_cast<int64_t>(group) * rows + r;
      if (y >= p.height) break;
      std::memcpy(p.data.data() + static_cast<size_t>(y * p.width), in[ci][at * rows + r],
                  static_cast<size_t>(p.width));
    }
  }
}

void tapRowGroups(j_decompress_ptr cinfo, JSAMPIMAGE in, JDIMENSION* ctr, JDIMENSION avail, JSAMPARRAY out,
                  JDIMENSION* outCtr, JDIMENSION outAvail) {
  auto* tap = static_cast<PlaneTap*>(cinfo->client_data);
  if (tap->copied == tap->consumed && *ctr < avail) {
    copyRowGroup(cinfo, in, *ctr, tap->consumed, *tap->planes);
    tap->copied++;
  }
  const JDIMENSION before = *ctr;
  tap->next(cinfo, in, ctr, avail, out, outCtr, outAvail);
  tap->consumed += *ctr - before;
}

// Runs the whole decode; everything that needs cleaning up on a longjmp lives
// in the caller's frame, none of it has a destructor here.
Error run(jpeg_decompress_struct& cinfo, ErrorManager& err, Source& src, Monitor& monitor, PlaneTap& tap, Image& out,
          DecodeProgress& progress) {
  if (setjmp(err.jump)) return Error(err.text);

  jpeg_create_decompress(&cinfo);
  cinfo.src = &src.pub;
  cinfo.progress = &monitor.pub;
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC profile, in pieces
  jpeg_read_header(&cinfo, TRUE);

  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  if (Error e = allocateImage(out, cinfo.image_width, cinfo.image_height)) return e;
  out.samples.format.channels = cinfo.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;  // never alpha
  // JFIF: full-range BT.601, chroma centred between the luma samples.
  const PlaneLayout layout = planeLayout(cinfo);
  if (layout.ok) {
    if (Error e = allocatePlanes(out, 8, layout.shiftX, layout.shiftY, layout.monochrome)) return e;
    out.planes.matrix = YCbCrMatrix::BT601;
    out.planes.siting = layout.monochrome ? ChromaSiting::Unknown : ChromaSiting::Center;
  }
  const uint64_t planeBytes = out.planes.y.data.size() + out.planes.cb.data.size() + out.planes.cr.data.size();
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && !out.meta.exifOrientation)
      out.meta.exifOrientation = exifOrientation(m->data, m->data_length);
  }
  JOCTET* icc = nullptr;
  unsigned int iccSize = 0;
  if (jpeg_read_icc_profile(&cinfo, &icc, &iccSize)) {
    out.meta.colour.setIcc(icc, iccSize);
    std::free(icc);
  }
  // Progressive and multi-scan files keep every coefficient in memory: cap
  // that by what the budget leaves after the pixel buffer, so a tiny hostile
  // file claiming a huge size fails instead of zeroing gigabytes.
  uint64_t limit = imageMemoryLimit();
  const uint64_t held = out.pixels.size() + planeBytes;
  uint64_t left = limit > held ? limit - held : 0;
  cinfo.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(left, LONG_MAX));
  // Such files are read whole before the first row comes out: reading is
  // then half the work, the rows the other half. Every scan is a pass over
  // all coefficients, however little data it holds, so a file cut short or
  // with too many scans is refused before any of them.
  const bool buffered = jpeg_has_multiple_scans(&cinfo);
  if (buffered) {
    progress.setInputShare(0.5);
    const Markers m = scanMarkers(*src.in);
    if (m.scans > kMaxScans) return Error("progressive image with more than " + std::to_string(kMaxScans) + " scans");
    if (!m.end) ERREXIT(&cinfo, JERR_INPUT_EOF);
  }
  const uint64_t pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
  err.mayFill = pixels <= std::max(kFilledFloor, kPixelsPerByte * src.in->size());
  src.fillEnd = err.mayFill;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4)
    return Error("unexpected output of " + std::to_string(cinfo.output_components) + " components");
  if (out.planes.present()) {
    tap.next = cinfo.post->post_process_data;
    tap.planes = &out.planes;
    cinfo.client_data = &tap;
    cinfo.post->post_process_data = tapRowGroups;
  }

  JSAMPROW rows[16];
  while (cinfo.output_scanline < cinfo.output_height) {
    JDIMENSION first = cinfo.output_scanline;
    JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - first);
    for (JDIMENSION i = 0; i < n; i++) rows[i] = out.row(first + i);
    JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
    if (cmyk)
      for (JDIMENSION i = 0; i < got; i++) cmykToRgba(rows[i], cinfo.output_width);
    if (buffered) progress.output(cinfo.output_scanline, cinfo.output_height);
  }
  jpeg_finish_decompress(&cinfo);
  return Error();
}

bool isJpeg(const uint8_t* h, size_t n) { return n >= 2 && h[0] == 0xFF && h[1] == 0xD8; }

Error decodeJpeg(Reader& in, Image& out, DecodeProgress& progress) {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = fail;
  err.pub.emit_message = emitMessage;
  // Kept apart until the end: allocating the image clears its metadata.
  Damage damage;
  err.damage = &damage;
  auto src = std::make_unique<Source>();
  src->pub.init_source = initSource;
  src->pub.fill_input_buffer = fillInputBuffer;
  src->pub.skip_input_data = skipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = termSource;
  src->in = &in;
  Monitor monitor{};
  monitor.pub.progress_monitor = monitorProgress;
  monitor.src = src.get();
  PlaneTap tap{};
  Error e = run(cinfo, err, *src, monitor, tap, out, progress);
  jpeg_destroy_decompress(&cinfo);
  if (!e) out.meta.damage = std::move(damage);
  return e;
}

}  // namespace

const Decoder& jpegDecoder() {
  static const FormatDecoder d("jpeg", isJpeg, decodeJpeg);
  return d;
}

}  // namespace glimm
