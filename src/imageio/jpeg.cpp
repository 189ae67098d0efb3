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
#include <memory>
#include <string>

namespace glimm {
namespace {

constexpr size_t kInputBufferSize = 64 * 1024;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  std::string text;
};

// The library's message, as "jpeg: " and the message with its first letter
// lowered unless it starts an acronym ("JPEG datastream ...").
std::string messageOf(j_common_ptr cinfo) {
  char buf[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, buf);
  std::string s = buf;
  if (s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && !(s[1] >= 'A' && s[1] <= 'Z')) s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return "jpeg: " + s;
}

[[noreturn]] void fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->text = messageOf(cinfo);
  std::longjmp(err->jump, 1);
}

// Warnings that mean image data was lost are errors: a damaged entropy-coded
// segment would otherwise show as grey or smeared blocks that look like image
// content. Warnings about metadata or harmless oddities (extraneous bytes
// before a marker, unknown JFIF revision or Adobe transform, bad ICC marker,
// odd scan parameters from old encoders) are ignored, as every viewer does.
void emitMessage(j_common_ptr cinfo, int level) {
  if (level != -1) return;  // trace messages
  switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_JPEG_EOF:
      fail(cinfo);
    default:
      break;
  }
}

// Feeds the library from a Reader. At the end of the data it fails instead
// of inserting the usual fake end-of-image marker, so a truncated file is an
// error rather than an image with a grey bottom.
struct Source {
  jpeg_source_mgr pub;
  Reader* in;
  JOCTET buf[kInputBufferSize];
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  size_t n = src->in->read(src->buf, sizeof src->buf);
  if (n == 0) ERREXIT(cinfo, JERR_INPUT_EOF);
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
  if (!src->in->seek(src->in->tell() + n)) ERREXIT(cinfo, JERR_INPUT_EOF);
}

void termSource(j_decompress_ptr) {}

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

// Runs the whole decode; everything that needs cleaning up on a longjmp lives
// in the caller's frame, none of it has a destructor here.
Error run(jpeg_decompress_struct& cinfo, ErrorManager& err, Source& src, Image& out) {
  if (setjmp(err.jump)) return Error(err.text);

  jpeg_create_decompress(&cinfo);
  cinfo.src = &src.pub;
  jpeg_read_header(&cinfo, TRUE);

  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  if (Error e = allocateImage(out, cinfo.image_width, cinfo.image_height)) return e;
  // Progressive and multi-scan files keep every coefficient in memory: cap
  // that by what is left after the pixel buffer, so a tiny hostile file
  // claiming a huge size fails instead of zeroing gigabytes.
  uint64_t limit = imageMemoryLimit();
  uint64_t left = limit > out.pixels.size() ? limit - out.pixels.size() : 0;
  cinfo.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(left, LONG_MAX));
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4)
    return Error("jpeg: unexpected output of " + std::to_string(cinfo.output_components) + " components");

  JSAMPROW rows[16];
  while (cinfo.output_scanline < cinfo.output_height) {
    JDIMENSION first = cinfo.output_scanline;
    JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - first);
    for (JDIMENSION i = 0; i < n; i++) rows[i] = out.row(first + i);
    JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
    if (cmyk)
      for (JDIMENSION i = 0; i < got; i++) cmykToRgba(rows[i], cinfo.output_width);
  }
  jpeg_finish_decompress(&cinfo);
  return Error();
}

class JpegDecoder : public Decoder {
 public:
  const char* name() const override { return "jpeg"; }
  bool matches(const uint8_t* h, size_t n) const override { return n >= 2 && h[0] == 0xFF && h[1] == 0xD8; }

  Error decode(Reader& in, Image& out) const override {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = fail;
    err.pub.emit_message = emitMessage;
    auto src = std::make_unique<Source>();
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInputBuffer;
    src->pub.skip_input_data = skipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->in = &in;
    Error e = run(cinfo, err, *src, out);
    jpeg_destroy_decompress(&cinfo);
    if (e) {
      if (err.pub.msg_code == JERR_NO_BACKING_STORE)
        e = Error("jpeg: image too large: " + std::to_string(cinfo.image_width) + "x" +
                  std::to_string(cinfo.image_height) + " pixels need more memory than is available");
      out = Image();
    }
    return e;
  }
};

}  // namespace

const Decoder& jpegDecoder() {
  static const JpegDecoder d;
  return d;
}

}  // namespace glimm
