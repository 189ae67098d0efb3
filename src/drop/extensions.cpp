/*
 * Defines the accepted extension list and builds the space-joined label from it at startup;
 * supportedExts must stay defined above the label, since initialization follows definition order
 * here.
 */
#include "drop/extensions.h"

#include "base/path.h"

namespace glimm {

const std::vector<std::string> supportedExts = {".jpg", ".jpeg", ".png", ".bmp", ".gif"};

namespace {
std::string joinExts() {
  std::string out;
  for (const auto& e : supportedExts) {
    if (!out.empty()) out += ' ';
    out += e;
  }
  return out;
}
}  // namespace

const std::string SupportedFormatsLabel = joinExts();

bool isImageFile(std::string_view path) { return hasExtension(path, supportedExts); }

}  // namespace glimm
