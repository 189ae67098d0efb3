#pragma once
// The decoder interface: one implementation per format, each in its own file,
// tried in a fixed order by the signature at the start of the data.
//
// The contract every decoder is written against:
// - `matches` sees only the first kSignatureLength bytes of the data (fewer
//   when the data is shorter) and decides from them alone: no reading, no
//   state. The first decoder in decoders() that matches gets the data.
// - `decode` reads from `in` (positioned at offset 0; it may seek anywhere
//   within in.size()) and fills `out` through allocateImage, which applies
//   the memory budget; every other large buffer it or its library allocates
//   is bounded by imageMemoryLimit() too, and a library's own working memory
//   is counted with the image by checkDecodeBudget, on the size the library
//   will really produce, before anything is decoded. Its work follows the
//   data: it stops at the first sign that the data is over and never touches
//   pixels it has no data for (a fresh image from allocateImage(..., true)
//   is already transparent black). The one exception is a library's own
//   repair of damaged data (libjpeg fills in what was lost), allowed only on
//   images the file's size could have coded.
// - Damage a decoder reads past to show the image anyway is named in
//   out.meta.damage (base/metadata.h).
// - On failure `decode` returns the bare cause ("unexpected end of data"),
//   and may leave `out` half-filled: decodeWith puts the format's name in
//   front ("gif: unexpected end of data", "gif: image too large: ...") and
//   empties the image. The cause is one line of UTF-8: text taken from the
//   data goes through fileText (base/error.h).
// - `decode` may throw std::bad_alloc only; it is reported as "name: out of memory".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/image.h"
#include "base/progress.h"

namespace glimm {

// The most leading bytes any decoder's `matches` looks at: enough for an
// ISO-BMFF file type box with its list of compatible brands (AVIF, HEIF).
constexpr size_t kSignatureLength = 64;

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

// How far a decode has got, for a window to show (`to` may be null). The
// Reader decodeWith hands a decoder reports the share of the input read; a
// decoder whose work goes on after its input is read (the output pass of a
// progressive JPEG) gives the input a smaller share and reports the rest.
class DecodeProgress {
 public:
  explicit DecodeProgress(Progress* to) : to_(to) {}
  void input(uint64_t pos, uint64_t size) {
    if (to_ && size) to_->Set(inputShare_ * static_cast<double>(pos) / static_cast<double>(size));
  }
  void setInputShare(double share) { inputShare_ = share; }
  // After the input: `done` of `total` units of the remaining share.
  void output(uint64_t done, uint64_t total) {
    if (to_ && total)
      to_->Set(inputShare_ + (1 - inputShare_) * static_cast<double>(done) / static_cast<double>(total));
  }

 private:
  Progress* to_;
  double inputShare_ = 1;
};

// One image of a file that holds several (the frames of an animation, the
// pages of a TIFF, the entries of an icon), asked of a decoder by number.
// Frame 0 is the image a plain decode gives.
struct FrameQuery {
  int64_t index = 0;  // wanted
  // The frame index - 1 as the last decode of this file gave it, when the
  // caller still has it: formats that draw a frame over the one before
  // start from it instead of from the first frame. Null otherwise.
  const Image* before = nullptr;
  // How many the file holds: given when the caller knows it already (a
  // decoder that must scan the file for it may then skip the scan), found
  // otherwise; 0 when not known.
  int64_t count = 0;
  int64_t delayMs = 0;  // found: how long this frame shows when played; 0 for pages and entries
  // Found: the frames a second a stream states (a video's rate, which its
  // delay rounds to whole milliseconds); 0 when it gives delays instead.
  double frameRate = 0;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual const char* name() const = 0;  // the short format name
  virtual bool matches(const uint8_t* head, size_t n) const = 0;
  virtual Error decode(Reader& in, Image& out, DecodeProgress& progress) const = 0;
  // Frame q.index under the same contract as decode; an index past the last
  // frame is an error naming it. A format of single images has frame 0 only.
  virtual Error decodeFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress& progress) const;
};

// A decoder made of a format's name and its two free functions: what every
// format file builds in its accessor, so a format is only its functions.
class FormatDecoder final : public Decoder {
 public:
  using MatchFn = bool (*)(const uint8_t* head, size_t n);
  using DecodeFn = Error (*)(Reader& in, Image& out, DecodeProgress& progress);
  using FrameFn = Error (*)(Reader& in, Image& out, FrameQuery& q, DecodeProgress& progress);
  // A format with several images per file gives `frame`, and its plain
  // decode is then frame 0 of it.
  constexpr FormatDecoder(const char* name, MatchFn matches, DecodeFn decode, FrameFn frame = nullptr)
      : name_(name), matches_(matches), decode_(decode), frame_(frame) {}
  const char* name() const override { return name_; }
  bool matches(const uint8_t* head, size_t n) const override { return matches_(head, n); }
  Error decode(Reader& in, Image& out, DecodeProgress& progress) const override { return decode_(in, out, progress); }
  Error decodeFrame(Reader& in, Image& out, FrameQuery& q, DecodeProgress& progress) const override {
    return frame_ ? frame_(in, out, q, progress) : Decoder::decodeFrame(in, out, q, progress);
  }

 private:
  const char* name_;
  MatchFn matches_;
  DecodeFn decode_;
  FrameFn frame_;
};

// Every decoder, in the order their signatures are tried.
const std::vector<const Decoder*>& decoders();

// Runs d.decode under the contract above: on failure `out` is empty and the
// error names the format. Also how one format embeds another (PNG in ICO).
Error decodeWith(const Decoder& d, Reader& in, Image& out, DecodeProgress& progress);
Error decodeFrameWith(const Decoder& d, Reader& in, Image& out, FrameQuery& q, DecodeProgress& progress);

// The error for a frame number the file does not reach ("no frame 7: the file holds 5").
Error noSuchFrame(int64_t index, int64_t count);

}  // namespace glimm
