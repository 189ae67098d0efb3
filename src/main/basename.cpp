/*
 * Keeps a path's last element: "/a/b//" loses trailing slashes to "/a/b", then gives "b".
 */
#include "main/basename.h"

namespace glimm {

std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

}  // namespace glimm
