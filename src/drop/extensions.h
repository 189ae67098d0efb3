#pragma once
// The image file extensions the open dialog and drops accept, and the test
// that decides whether a path carries one of them.
#include <string>
#include <string_view>
#include <vector>

namespace glimm {

// Accepted extensions, lower case, dot included, in the order shown to users.
extern const std::vector<std::string> supportedExts;

// supportedExts joined with single spaces: ".jpg .jpeg .png .bmp .gif".
extern const std::string SupportedFormatsLabel;

// The text from the last "." after the last "/", dot included; empty when the
// final path element has no dot. A name like ".png" is all extension.
std::string_view finalExt(std::string_view path);

// Whether the final extension, lower-cased, is one of supportedExts.
bool isImageFile(std::string_view path);

}  // namespace glimm
