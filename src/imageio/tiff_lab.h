#pragma once
// CIELab samples as TIFF stores them to sRGB: L* unsigned (0 to 100 over the
// full range), a* and b* signed (one unit per 1 of 8 bits, per 256 of 16),
// relative to D50. Converted through XYZ with Bradford adaptation to sRGB's
// D65 (Little CMS), so L* = 100 with a* = b* = 0 is white.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace glimm {

class LabToSrgb {
 public:
  // null when the library cannot build the conversion.
  static std::unique_ptr<LabToSrgb> create();
  ~LabToSrgb();
  LabToSrgb(const LabToSrgb&) = delete;
  LabToSrgb& operator=(const LabToSrgb&) = delete;

  // Converts n pixels of `spp` interleaved samples of `bits` (8 or 16, in
  // this machine's byte order), L*, a*, b* first, to R, G, B in the first
  // three bytes of every four of dst. Alpha is left alone.
  void convert(const uint8_t* src, int bits, int spp, uint8_t* dst, size_t n) const;

 private:
  explicit LabToSrgb(void* transform) : transform_(transform) {}
  void* transform_;
};

}  // namespace glimm
