// Decode speed and peak memory of loadImage against each format's own
// library on the same 6000x4000 photo-like file:
//   JPEG: djpeg writing to /dev/null (and a plain in-process libjpeg decode);
//   PNG:  libspng to RGBA8 into a malloc'd buffer;
//   TIFF: libtiff's TIFFReadEncodedStrip of every strip;
//   BMP:  read(2) of the pixel data (our own decoder: the floor);
//   WebP, AVIF, HEIF, JPEG XL: the library called plainly into a malloc'd
//   buffer (bench/newer_formats.h);
//   QOI and binary PPM (our own decoders): loadImage of the BMP as yardstick;
//   16-bit PNG: libspng to RGBA16; OpenEXR (half RGBA): OpenEXR's RGBA
//   reader; PFM and Radiance (our own): read(2) of the same bytes
//   (bench/deep_formats.h).
// Each reference also runs into the same huge-page buffer loadImage uses, to
// separate decoding from first-touch page-fault cost (large on VMs). Then the
// peak RSS of a fresh process opening each file, against 4.1 bytes
// per pixel + 32 MiB (AVIF, HEIF, JPEG XL: against the plain library call's
// own peak plus one RGBA buffer), plus the bytes of the decoded Y'CbCr planes
// where the file keeps them. Inputs are generated with PIL, avifenc,
// heif-enc and cjxl into /tmp/glimm_bench (kept for later runs); a missing
// encoder skips its rows. Run: build-dir/bench_decode [rounds]
#include <fcntl.h>
#include <spng.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "deep_formats.h"
#include "imageio/load.h"
#include "newer_formats.h"

namespace {

constexpr int kW = 6000, kH = 4000;
const std::string kDir = "/tmp/glimm_bench";

const char* kGenerate = R"(
import sys
from PIL import Image
d, W, H = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
m = Image.effect_mandelbrot((W, H), (-2.2, -1.2, 1.0, 1.2), 60)
coarse = Image.effect_noise((W // 8, H // 8), 60).resize((W, H), Image.BICUBIC)
grad = Image.linear_gradient("L").resize((W, H))
fine = Image.effect_noise((W, H), 12)
im = Image.merge("RGB", (Image.blend(m, fine, 0.3), Image.blend(coarse, fine, 0.2), Image.blend(grad, m, 0.4)))
im.save(d + "/photo.jpg", quality=90)
im.save(d + "/photo.png")
im.save(d + "/photo.tif", compression="tiff_lzw")
im.save(d + "/photo.bmp")
)";

std::string input(const char* ext) { return kDir + "/photo." + ext; }

bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && st.st_size > 0;
}

void generateInputs() {
  if (exists(input("jpg")) && exists(input("png")) && exists(input("tif")) && exists(input("bmp"))) {
    newer::generate(kDir, exists);
    deep::generate(kDir, exists);
    return;
  }
  std::printf("generating %dx%d inputs in %s ...\n", kW, kH, kDir.c_str());
  std::fflush(stdout);
  mkdir(kDir.c_str(), 0755);
  std::string cmd = "/usr/bin/python3 - " + kDir + " " + std::to_string(kW) + " " + std::to_string(kH);
  FILE* py = popen(cmd.c_str(), "w");
  if (!py || std::fputs(kGenerate, py) < 0 || pclose(py) != 0) {
    std::fprintf(stderr, "generating the inputs failed (needs /usr/bin/python3 with PIL)\n");
    std::exit(1);
  }
  newer::generate(kDir, exists);
  deep::generate(kDir, exists);
}

struct Sample {
  double wall = 0, cpu = 0;  // seconds
};

double cpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

Sample inProcess(const std::function<void()>& f) {
  rusage r0, r1;
  getrusage(RUSAGE_SELF, &r0);
  double t0 = now();
  f();
  Sample s{now() - t0, 0};
  getrusage(RUSAGE_SELF, &r1);
  s.cpu = cpuSeconds(r1) - cpuSeconds(r0);
  return s;
}

// Runs argv to completion; wall time, and the child's CPU time and peak RSS.
Sample child(const std::vector<std::string>& args, long* maxRssKb = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  double t0 = now();
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  Sample s{now() - t0, cpuSeconds(ru)};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) s.wall = s.cpu = -1;
  if (maxRssKb) *maxRssKb = ru.ru_maxrss;
  return s;
}

// ---- the decodes being compared

// Destination of a reference decode: plain malloc, or a huge-page buffer.
class Dest {
 public:
  Dest(size_t bytes, bool hugePages) {
    if (hugePages) {
      if (!huge_.allocate(bytes)) std::abort();
      data_ = huge_.data();
    } else {
      data_ = static_cast<uint8_t*>(std::malloc(bytes));
      plain_ = data_;
    }
  }
  ~Dest() { std::free(plain_); }
  uint8_t* data() { return data_; }

 private:
  glimm::PixelBuffer huge_;
  uint8_t* plain_ = nullptr;
  uint8_t* data_;
};

bool ours(const char* ext) {
  glimm::LoadResult r = glimm::loadImage(input(ext));
  return !r.err && r.image.width == kW && r.image.height == kH;
}

void libjpegRgba(bool hugePages) {
  FILE* f = std::fopen(input("jpg").c_str(), "rb");
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  size_t stride = size_t{cinfo.output_width} * 4;
  Dest buf(stride * cinfo.output_height, hugePages);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = buf.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
}

void spngRgba(bool hugePages) {
  FILE* f = std::fopen(input("png").c_str(), "rb");
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_file(ctx, f);
  size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  Dest buf(size, hugePages);
  if (spng_decode_image(ctx, buf.data(), size, SPNG_FMT_RGBA8, 0)) std::abort();
  spng_ctx_free(ctx);
  std::fclose(f);
}

void tiffStrips(bool hugePages) {
  TIFF* t = TIFFOpen(input("tif").c_str(), "r");
  if (!t) std::abort();
  tstrip_t n = TIFFNumberOfStrips(t);
  tmsize_t strip = TIFFStripSize(t);
  Dest buf(static_cast<size_t>(strip) * n, hugePages);
  for (tstrip_t s = 0; s < n; s++)
    if (TIFFReadEncodedStrip(t, s, buf.data() + static_cast<size_t>(strip) * s, -1) < 0) std::abort();
  TIFFClose(t);
}

void bmpPixels(bool hugePages) {
  int fd = open(input("bmp").c_str(), O_RDONLY);
  uint8_t head[14];
  if (read(fd, head, 14) != 14) std::abort();
  uint32_t offset = head[10] | head[11] << 8 | head[12] << 16 | uint32_t{head[13]} << 24;
  struct stat st;
  fstat(fd, &st);
  size_t n = static_cast<size_t>(st.st_size) - offset;
  Dest buf(n, hugePages);
  if (pread(fd, buf.data(), n, offset) != static_cast<ssize_t>(n)) std::abort();
  close(fd);
}

struct Pair {
  const char* name;
  const char* ext;
  const char* reference;
  std::function<Sample()> ref;
  double goal;  // 0: shown for information
  std::vector<Sample> ourRuns, refRuns;
  std::string skipped;
};

double best(const std::vector<Sample>& v, double Sample::*field) {
  double b = 1e30;
  for (const Sample& s : v) b = std::min(b, s.*field);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return glimm::loadImage(argv[2]).err ? 1 : 0;
  if (argc == 3 && std::strcmp(argv[1], "--plain") == 0) {  // the library alone, for its peak RSS
    std::string ext = argv[2];
    if (ext == "avif") newer::avifPlain(input("avif"));
    if (ext == "heic") newer::heifPlain(input("heic"));
    if (ext == "jxl") newer::jxlPlain(input("jxl"));
    return 0;
  }
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  TIFFSetWarningHandler(nullptr);
  generateInputs();

  // One row a line reads as the table it is.
  // clang-format off
  std::vector<Pair> pairs = {
      {"jpeg", "jpg", "djpeg -outfile /dev/null",
       [] { return child({"/usr/bin/djpeg", "-outfile", "/dev/null", input("jpg")}); }, 1.25, {}, {}, {}},
      {"jpeg", "jpg", "libjpeg to RGBA, huge pages", [] { return inProcess([] { libjpegRgba(true); }); }, 0, {}, {}, {}},
      {"png", "png", "libspng to RGBA8, malloc'd", [] { return inProcess([] { spngRgba(false); }); }, 1.15, {}, {}, {}},
      {"png", "png", "libspng to RGBA8, huge pages", [] { return inProcess([] { spngRgba(true); }); }, 0, {}, {}, {}},
      {"tiff", "tif", "libtiff strips, malloc'd", [] { return inProcess([] { tiffStrips(false); }); }, 1.15, {}, {}, {}},
      {"tiff", "tif", "libtiff strips, huge pages", [] { return inProcess([] { tiffStrips(true); }); }, 0, {}, {}, {}},
      {"bmp", "bmp", "read(2) of the pixels, malloc'd", [] { return inProcess([] { bmpPixels(false); }); }, 1.15, {}, {}, {}},
      {"bmp", "bmp", "read(2) of the pixels, huge pages", [] { return inProcess([] { bmpPixels(true); }); }, 0, {}, {}, {}},
      {"webp", "webp", "libwebp RGBA into, malloc'd", [] { return inProcess([] { newer::webpPlain(input("webp")); }); },
       1.1, {}, {}, {}},
      {"avif", "avif", "libavif to RGBA, malloc'd", [] { return inProcess([] { newer::avifPlain(input("avif")); }); },
       1.1, {}, {}, {}},
      {"heif", "heic", "libheif to RGBA, its buffer", [] { return inProcess([] { newer::heifPlain(input("heic")); }); },
       1.1, {}, {}, {}},
      {"jxl", "jxl", "libjxl to RGBA, malloc'd", [] { return inProcess([] { newer::jxlPlain(input("jxl")); }); }, 1.1,
       {}, {}, {}},
      {"qoi", "qoi", "loadImage of the BMP", [] { return inProcess([] { if (!ours("bmp")) std::abort(); }); }, 0, {},
       {}, {}},
      {"pnm", "ppm", "loadImage of the BMP", [] { return inProcess([] { if (!ours("bmp")) std::abort(); }); }, 1.3, {},
       {}, {}},
      {"png16", "16.png", "libspng to RGBA16, malloc'd", [] { return inProcess([] { deep::spng16Plain(input("16.png")); }); },
       1.15, {}, {}, {}},
      {"exr", "exr", "OpenEXR RGBA reader, malloc'd", [] { return inProcess([] { deep::exrRgbaPlain(input("exr")); }); },
       1.1, {}, {}, {}},
      {"pfm", "pfm", "read(2) of the file, malloc'd", [] { return inProcess([] { deep::readBytes(input("pfm")); }); },
       1.3, {}, {}, {}},
      {"hdr", "hdr", "read(2) of the file, malloc'd", [] { return inProcess([] { deep::readBytes(input("hdr")); }); },
       1.3, {}, {}, {}},
  };
  // clang-format on
  for (Pair& p : pairs) {
    glimm::LoadResult r = glimm::loadImage(input(p.ext));
    if (r.err) p.skipped = r.err.text();
  }

  // The machine is shared: load shifts over seconds, so each round runs every
  // measurement once and both sides of a ratio see the same conditions. The
  // best of the rounds is compared.
  for (int i = 0; i < rounds; i++) {
    for (Pair& p : pairs) {
      if (!p.skipped.empty()) continue;
      const char* ext = p.ext;
      p.ourRuns.push_back(inProcess([ext] {
        if (!ours(ext)) std::abort();
      }));
      p.refRuns.push_back(p.ref());
    }
  }

  std::printf("\nDecode of a %dx%d photo-like image, best of %d interleaved rounds (wall / CPU):\n", kW, kH, rounds);
  std::printf("%-5s %-34s %17s %17s %13s %s\n", "", "reference", "loadImage ms", "reference ms", "ratio", "goal");
  for (const Pair& p : pairs) {
    if (!p.skipped.empty()) {
      std::printf("%-5s %-34s skipped: %s\n", p.name, p.reference, p.skipped.c_str());
      continue;
    }
    double ow = best(p.ourRuns, &Sample::wall), oc = best(p.ourRuns, &Sample::cpu);
    double rw = best(p.refRuns, &Sample::wall), rc = best(p.refRuns, &Sample::cpu);
    char goal[32] = "(information)";
    if (p.goal > 0)
      std::snprintf(goal, sizeof goal, "<= %.2f %s", p.goal, ow / rw <= p.goal && oc / rc <= p.goal ? "met" : "MISSED");
    std::printf("%-5s %-34s %8.1f / %6.1f %8.1f / %6.1f %5.2f / %5.2f %s\n", p.name, p.reference, ow * 1e3, oc * 1e3,
                rw * 1e3, rc * 1e3, ow / rw, oc / rc, goal);
  }

  for (const Pair& p : pairs) {
    if (std::strcmp(p.name, "qoi") != 0 || !p.skipped.empty()) continue;
    double ns = best(p.ourRuns, &Sample::wall) * 1e9 / (double(kW) * kH);
    double cpu = best(p.ourRuns, &Sample::cpu) * 1e9 / (double(kW) * kH);
    std::printf("qoi   %.2f / %.2f ns per pixel (goal <= 6: %s)\n", ns, cpu, ns <= 6 && cpu <= 6 ? "met" : "MISSED");
  }

  double limit = 4.1 * kW * kH + 32.0 * 1024 * 1024;
  std::printf(
      "\nPeak RSS of a process opening the file (limit 4.1 B/px + 32 MiB = %.1f MB; for the\n"
      "libraries' formats, the plain call's peak + one RGBA buffer; plus the decoded Y'CbCr\n"
      "planes' bytes where the file keeps them):\n",
      limit / 1e6);
  for (const char* ext :
       {"jpg", "png", "tif", "bmp", "webp", "qoi", "ppm", "avif", "heic", "jxl", "16.png", "exr", "pfm", "hdr"}) {
    long kb = 0;
    Sample s = child({"/proc/self/exe", "--open", input(ext)}, &kb);
    if (s.wall < 0) {
      std::printf("%-5s does not open\n", ext);
      continue;
    }
    double bytes = static_cast<double>(kb) * 1024;
    double planes = 0;
    {
      const glimm::LoadResult r = glimm::loadImage(input(ext));
      const glimm::Planes& pl = r.image.planes;
      planes = static_cast<double>(pl.y.data.size() + pl.cb.data.size() + pl.cr.data.size());
    }
    double allowed = limit + planes;
    std::string plain;
    if (!std::strcmp(ext, "avif") || !std::strcmp(ext, "heic") || !std::strcmp(ext, "jxl")) {
      long plainKb = 0;
      child({"/proc/self/exe", "--plain", ext}, &plainKb);
      allowed = static_cast<double>(plainKb) * 1024 + 4.0 * kW * kH + planes;
      plain = "  (plain call " + std::to_string(plainKb / 1024) + " MiB)";
    }
    // The deep formats keep their samples too: 6 B/px (16-bit RGB), 8 (half RGBA), 12 (float RGB).
    const double sampleBytes = !std::strcmp(ext, "16.png")                            ? 6
                               : !std::strcmp(ext, "exr")                             ? 8
                               : !std::strcmp(ext, "pfm") || !std::strcmp(ext, "hdr") ? 12
                                                                                      : 0;
    if (sampleBytes > 0) {
      allowed = (sampleBytes + 4) * kW * kH + 32.0 * 1024 * 1024;
      plain = "  (limit " + std::to_string(static_cast<int>(allowed / 1e6)) + " MB: samples + 4 B/px + 32 MiB)";
    }
    if (planes > 0) plain += "  (planes " + std::to_string(static_cast<long>(planes / 1e6)) + " MB)";
    std::printf("%-5s %8.1f MB  %.2f B/px  %s%s\n", ext, bytes / 1e6, bytes / (kW * kH),
                bytes <= allowed ? "ok" : "OVER", plain.c_str());
  }
  return 0;
}
