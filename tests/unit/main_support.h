#pragma once
// Helpers for the shell, key and drop tests: a scratch folder, small image
// files written on the spot, dropped items as the window layer makes them,
// and a shell wired to a window without a display.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialog_support.h"
#include "main/shell.h"
#include "main/startup.h"
#include "main/version.h"
#include "toolkit/dialogs.h"
#include "toolkit/widgets.h"
#include "toolkit/window.h"

namespace glimm::test {

// A folder under /tmp, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/glimm_main_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~ScratchDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A w x h RGBA PNG whose every pixel is (r, g, b, 255).
inline void writePng(const std::string& path, uint32_t w, uint32_t h, uint8_t r = 10, uint8_t g = 20, uint8_t b = 30) {
  auto be32 = [](std::string& s, uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) s += static_cast<char>((v >> sh) & 0xff);
  };
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::string& data) {
    be32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    be32(png,
         static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk("IHDR", ihdr);
  std::string raw;
  raw.reserve(static_cast<size_t>(h) * (1 + 4 * w));
  for (uint32_t y = 0; y < h; ++y) {
    raw += '\0';
    for (uint32_t x = 0; x < w; ++x) raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), '\xff'};
  }
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  z.resize(n);
  chunk("IDAT", z);
  chunk("IEND", "");
  writeBytes(path, png);
}

// A dropped local file as the window layer delivers it.
inline std::shared_ptr<const tk::URI> fileItem(const std::string& absPath) {
  auto slash = absPath.rfind('/');
  return std::make_shared<const tk::URI>(tk::URI{"file", absPath.substr(slash + 1), absPath, "file://" + absPath});
}

inline std::string appTitle() { return std::string("Glimm ") + version; }

// A shell over a window that is never shown.
struct ShellRig {
  tk::Window window{appTitle()};
  std::shared_ptr<tk::Label> status = std::make_shared<tk::Label>(initialStatus());
  std::shared_ptr<tk::HBox> statusBar =
      std::make_shared<tk::HBox>(std::vector<std::shared_ptr<tk::CanvasObject>>{status});
  Shell shell;

  explicit ShellRig(std::vector<std::string> paths = {}) : shell(window, status, statusBar, std::move(paths)) {}

  // Messages of the open dialogs, oldest first.
  std::vector<std::string> dialogMessages() const {
    std::vector<std::string> out;
    for (const auto& d : window.Dialogs()) out.push_back(tk::test::messageOf(d));
    return out;
  }
  void closeDialogs() {
    while (!window.Dialogs().empty()) window.Dialogs().back()->Close();
  }
  void key(const std::string& name) { shell.handleKey(tk::KeyEvent{name}); }
};

}  // namespace glimm::test
