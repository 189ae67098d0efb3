#pragma once
// Locations of dropped or chosen files.
#include <memory>
#include <string>
#include <vector>

namespace tk {

// A location; text = scheme + "://" + path.
struct URI {
  std::string scheme, name, path, text;
};

// A "file" location for a local path: the path made absolute against
// `workingDir` by joining (symbolic links and ".." are left alone), the name
// its last element.
URI fileURI(const std::string& path, const std::string& workingDir);

// The paths of one drop, in order, as file locations.
std::vector<std::shared_ptr<const URI>> fileURIs(const std::vector<std::string>& paths, const std::string& workingDir);

}  // namespace tk
