/*
 * Turns local paths into file locations by joining strings against a working directory, without
 * touching the file system.
 */
#include "toolkit/uri.h"

#include "base/path.h"

namespace tk {

// "a.png" with "/home/x" or "/home/x/" gives "/home/x/a.png"; an empty path gives the working
// directory itself.
URI fileURI(const std::string& path, const std::string& workingDir) {
  URI u;
  u.scheme = "file";
  if (!path.empty() && path[0] == '/')
    u.path = path;
  else if (path.empty())
    u.path = workingDir;
  else
    u.path = workingDir + (!workingDir.empty() && workingDir.back() == '/' ? "" : "/") + path;
  // The last element, trailing slashes aside ("/" for the root).
  u.name = u.path.empty() ? "" : glimm::baseName(u.path);
  // The path goes into the text as it stands, with nothing escaped.
  u.text = "file://" + u.path;
  return u;
}

std::vector<std::shared_ptr<const URI>> fileURIs(const std::vector<std::string>& paths, const std::string& workingDir) {
  std::vector<std::shared_ptr<const URI>> out;
  out.reserve(paths.size());
  // One location per path, in the input order; duplicates stay.
  for (const auto& p : paths) out.push_back(std::make_shared<const URI>(fileURI(p, workingDir)));
  return out;
}

}  // namespace tk
