#include "drop/extensions.h"

#include <algorithm>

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

std::string_view finalExt(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos && slash > dot) return {};
  return path.substr(dot);
}

bool isImageFile(std::string_view path) {
  std::string ext(finalExt(path));
  // ASCII only: the accepted extensions are ASCII, and locale-dependent
  // case mapping must not make a non-ASCII byte match.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return std::find(supportedExts.begin(), supportedExts.end(), ext) != supportedExts.end();
}

}  // namespace glimm
