#pragma once
// The last element of a path, as shown in the window title and load errors.
#include <string>
#include <string_view>

namespace glimm {

// Trailing "/" characters are removed first; "." for an empty path, "/" for a
// path made only of "/".
std::string baseName(std::string_view path);

}  // namespace glimm
