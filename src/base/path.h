#pragma once
// Paths as users see them: the last element and the final extension.
#include <string>
#include <string_view>
#include <vector>

namespace glimm {

// The last element of a path, as shown in titles, errors and listings.
// Trailing "/" characters are removed first; "." for an empty path, "/" for a
// path made only of "/".
std::string baseName(std::string_view path);

// The text from the last "." after the last "/", dot included; empty when the
// final path element has no dot. A name like ".png" is all extension.
std::string_view finalExt(std::string_view path);

// Whether the final extension equals one of exts, ignoring ASCII case only:
// locale-dependent case mapping must not make a non-ASCII byte match.
bool hasExtension(std::string_view path, const std::vector<std::string>& exts);

}  // namespace glimm
