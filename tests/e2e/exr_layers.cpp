// Writes the layered OpenEXR file test_layers.py opens, with OpenEXR's own
// API: 6x4 pixels of R, G, B (half), N.x, N.y, N.z and Z (float), each a
// formula of x and y that the test repeats, exact in its type.
//   exr_layers OUT.exr
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <half.h>

#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: exr_layers OUT.exr\n");
    return 2;
  }
  constexpr int w = 6, h = 4;
  struct Channel {
    const char* name;
    bool half;
    std::function<float(int, int)> value;
  };
  const std::vector<Channel> channels = {
      {"R", true, [](int x, int) { return (x + 1) / 8.0f; }},
      {"G", true, [](int, int y) { return (y + 1) / 4.0f; }},
      {"B", true, [](int, int) { return 0.25f; }},
      {"N.x", false, [](int x, int) { return x / 8.0f; }},
      {"N.y", false, [](int, int y) { return 0.5f - y / 8.0f; }},
      {"N.z", false, [](int x, int y) { return (x + y) / 16.0f; }},
      {"Z", false, [](int x, int y) { return (x + 6 * y) / 32.0f; }},
  };
  Imf::Header header(w, h);
  Imf::FrameBuffer fb;
  std::vector<std::vector<half>> halfs;
  std::vector<std::vector<float>> floats;
  halfs.reserve(channels.size()), floats.reserve(channels.size());
  for (const Channel& c : channels) {
    header.channels().insert(c.name, Imf::Channel(c.half ? Imf::HALF : Imf::FLOAT));
    std::vector<half>& hp = halfs.emplace_back(w * h);
    std::vector<float>& fp = floats.emplace_back(w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) hp[y * w + x] = fp[y * w + x] = c.value(x, y);
    if (c.half)
      fb.insert(c.name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(hp.data()), sizeof(half), sizeof(half) * w));
    else
      fb.insert(c.name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(fp.data()), sizeof(float), sizeof(float) * w));
  }
  Imf::OutputFile out(argv[1], header);
  out.setFrameBuffer(fb);
  out.writePixels(h);
  return 0;
}
