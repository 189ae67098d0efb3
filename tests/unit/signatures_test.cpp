#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageio/decoder.h"

namespace glimm {
namespace {

// The decoder the leading bytes choose, as loadImage picks it: the first
// that matches in order; "" when none does.
std::string chosen(const std::string& head) {
  const auto* h = reinterpret_cast<const uint8_t*>(head.data());
  for (const Decoder* d : decoders())
    if (d->matches(h, head.size())) return d->name();
  return "";
}

// An ftyp box with the major brand and the compatible brands given.
std::string ftyp(const std::string& major, const std::vector<std::string>& compatible) {
  std::string body = major + std::string(4, '\0');
  for (const std::string& b : compatible) body += b;
  uint32_t size = static_cast<uint32_t>(8 + body.size());
  std::string box = {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                     static_cast<char>(size)};
  return box + "ftyp" + body;
}

TEST(Signatures, TheNewerFormatsComeAfterTheSixAndAreChosenByContent) {
  std::vector<std::string> names;
  for (const Decoder* d : decoders()) names.push_back(d->name());
  EXPECT_EQ(names, (std::vector<std::string>{"bmp", "tiff", "gif", "jpeg", "png", "ico", "webp", "avif", "heif", "jxl",
                                             "qoi", "pnm", "pfm", "hdr", "exr", "y4m"}));

  struct Case {
    std::string head;
    const char* format;
  };
  const std::vector<Case> cases = {
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
      {ftyp("avif", {"mif1", "miaf"}), "avif"},
      {ftyp("mif1", {"miaf", "avif"}), "avif"},  // AVIF named only among the compatible brands
      {ftyp("avis", {}), "avif"},
      {ftyp("heic", {"mif1"}), "heif"},
      {ftyp("mif1", {"MiHE", "MiPr", "miaf", "MiHB", "heic"}), "heif"},
      {ftyp("msf1", {"hevc"}), "heif"},
      {ftyp("mif1", {"avis"}), "avif"},            // an AVIF brand wins over HEIF's
      {ftyp("isom", {"mp41", "mp42"}), ""},        // a video
      {ftyp("qt  ", {"heic"}).substr(0, 19), ""},  // the brand lies past the bytes looked at
      {std::string("\xFF\x0A\xFA\x7F", 4), "jxl"},
      {std::string("\0\0\0\x0CJXL \r\n\x87\n", 12), "jxl"},
      {std::string("\0\0\0\x0CJXL \r\n\x87", 11), ""},
      {std::string("qoif\0\0\0\x01", 8), "qoi"},
      {"P1\n", "pnm"},
      {"P4 ", "pnm"},
      {"P7\n", "pnm"},
      {"P6\r", "pnm"},
      {"P8\n", ""},
      {"P6x", ""},
      {"P3", ""},
      {std::string("II*\0", 4), "tiff"},
      {std::string("MM\0*", 4), "tiff"},
      {std::string("II+\0", 4), "tiff"},  // BigTIFF
      {std::string("MM\0+", 4), "tiff"},
      {std::string("II\0+", 4), ""},  // the version in the other byte order
      {std::string("II,\0", 4), ""},
      {"PF\n", "pfm"},
      {"Pf ", "pfm"},
      {"PFx", ""},
      {"pf\n", ""},
      {"#?RADIANCE\n", "hdr"},
      {"#?RGBE\r\n", "hdr"},
      {"#?RADIANCEX\n", ""},
      {"#?RADIANCE", ""},
      {std::string("\x76\x2f\x31\x01\x02\0\0\0", 8), "exr"},
      {std::string("\x76\x2f\x31\x02", 4), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(chosen(c.head), c.format) << c.head;
}

}  // namespace
}  // namespace glimm
