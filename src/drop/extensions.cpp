#include "drop/extensions.h"

#include "base/path.h"
#include "imageio/raw_name.h"

namespace glimm {

const std::vector<std::string> supportedExts = {".jpg", ".jpeg", ".png", ".bmp", ".gif"};

namespace {
std::vector<std::string> withRaw() {
  std::vector<std::string> all = supportedExts;
  all.insert(all.end(), rawExts().begin(), rawExts().end());
  return all;
}

std::string joinExts() {
  std::string out;
  for (const auto& e : supportedExts) {
    if (!out.empty()) out += ' ';
    out += e;
  }
  return out;
}
}  // namespace

const std::vector<std::string> openableExts = withRaw();

const std::string SupportedFormatsLabel = joinExts();

bool isImageFile(std::string_view path) { return hasExtension(path, openableExts); }

}  // namespace glimm
