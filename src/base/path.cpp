/*
 * Splits paths into their last element and final extension, and matches extensions ignoring ASCII
 * case only.
 */
#include "base/path.h"

#include <algorithm>

namespace glimm {

std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Only a path made of slashes is left as "/" after trimming, so "///" gives "/".
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

std::string_view finalExt(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory, so "a.d/file" has no extension.
  if (slash != std::string_view::npos && slash > dot) return {};
  return path.substr(dot);
}

bool hasExtension(std::string_view path, const std::vector<std::string>& exts) {
  const std::string_view ext = finalExt(path);
  // Only A to Z are lowered, so non-ASCII bytes compare as they are.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return !ext.empty() && std::any_of(exts.begin(), exts.end(), [&](const std::string& e) {
    return e.size() == ext.size() &&
           std::equal(e.begin(), e.end(), ext.begin(), [&](char x, char y) { return lower(x) == lower(y); });
  });
}

}  // namespace glimm
