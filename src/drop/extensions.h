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

// Whether the final extension, lower-cased, is one of supportedExts.
bool isImageFile(std::string_view path);

}  // namespace glimm
