#pragma once
// Builders for hand-made BMP files and bitmap headers in the BMP and ICO
// tests: little-endian fields appended to a byte vector.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace glimm::test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A 40-byte info header.
inline Bytes infoHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0,
                        uint32_t colorsUsed = 0) {
  Bytes h;
  put32(h, 40);
  put32(h, static_cast<uint32_t>(width));
  put32(h, static_cast<uint32_t>(height));
  put16(h, 1);
  put16(h, bitCount);
  put32(h, compression);
  put32(h, 0);
  put32(h, 2835);
  put32(h, 2835);
  put32(h, colorsUsed);
  put32(h, 0);
  return h;
}

// Colour table entries (B, G, R, 0) from 0xRRGGBB values.
inline Bytes colourTable(std::initializer_list<uint32_t> rgb) {
  Bytes t;
  for (uint32_t c : rgb) put32(t, c & 0xFFFFFF);
  return t;
}

// A BMP file: file header, then `header` and `table` (colour table or masks),
// then the pixel data, whose offset points just past the table.
inline Bytes bmpFile(const Bytes& header, const Bytes& table, const Bytes& pixels) {
  Bytes f = {'B', 'M'};
  uint32_t offset = static_cast<uint32_t>(14 + header.size() + table.size());
  put32(f, static_cast<uint32_t>(offset + pixels.size()));
  put32(f, 0);
  put32(f, offset);
  return cat({f, header, table, pixels});
}

}  // namespace glimm::test
