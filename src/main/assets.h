#pragma once
// Files built into the binary (generated from assets/*.png at build time).
#include <cstddef>
#include <cstdint>

namespace glimm::assets {
// The application icon: a 512x512 RGBA PNG.
extern const std::uint8_t icon[];
extern const std::size_t icon_size;
}  // namespace glimm::assets
